# fish completion for morvel(1): its options, then STYLE (the first operand),
# then FILEs. Installed as share/fish/vendor_completions.d/morvel.fish.

# Whether the command line so far has no STYLE yet: no operand before the
# token being completed, skipping the options and the TEXT of -t or --text.
function __morvel_needs_style
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l skip 0
    set -l operands 0
    for token in $tokens
        if test $skip = 1
            set skip 0
            continue
        end
        if test $operands = 0
            switch $token
                case --
                    set operands 1
                    continue
                case --t --te --tex --text
                    set skip 1
                    continue
                case '--*'
                    continue
                case '-?*'
                    # A bundle whose first t is its last takes the next token.
                    string match -qr -- '^-[^t-]*t$' $token; and set skip 1
                    continue
            end
        end
        return 1
    end
    return 0
end

complete -c morvel -s i -l in-place -d 'Edit each FILE in place'
complete -c morvel -s l -l lines -d 'Convert each line as a text of its own'
complete -c morvel -s t -l text -x -d 'Convert TEXT in place of reading any FILE'
complete -c morvel -s h -l help -d 'Display the help and exit'
complete -c morvel -s V -l version -d 'Output version information and exit'

complete -c morvel -n __morvel_needs_style -f -a lower -d 'Hello, World! -> hello, world!'
complete -c morvel -n __morvel_needs_style -f -a upper -d 'Hello, World! -> HELLO, WORLD!'
complete -c morvel -n __morvel_needs_style -f -a inverse -d 'Hello, World! -> hELLO, wORLD!'
complete -c morvel -n __morvel_needs_style -f -a alternating -d 'Hello, World! -> hElLo, WoRlD!'
complete -c morvel -n __morvel_needs_style -f -a sentence -d 'WHAT?yes!no -> What?Yes!No'
complete -c morvel -n __morvel_needs_style -f -a capitalized -d 'a WALK in the park -> A Walk In The Park'
complete -c morvel -n __morvel_needs_style -f -a title -d 'a WALK in the park -> A Walk in the Park'
