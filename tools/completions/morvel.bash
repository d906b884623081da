# bash completion for morvel(1): its options, then STYLE (the first operand),
# then FILEs. Installed as share/bash-completion/completions/morvel, where
# bash-completion loads it the first time morvel is completed.

_morvel() {
    local cur=${COMP_WORDS[COMP_CWORD]} word style= operands= i
    local styles="lower upper inverse alternating sentence capitalized title"
    local options="--in-place --lines --text= --help --version"
    # What comes before the word being completed: an option that takes the
    # next word as its TEXT (-t, a bundle ending in t, --text or a prefix of
    # it), the operands after "--", and the first operand, the style.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $operands ]]; then
            case $word in
            --) operands=1; continue ;;
            --t | --te | --tex | --text) ((i++)); continue ;;
            --*) continue ;;
            -?*)
                # A bundle of letters whose first t is its last takes the
                # next word; one with a t before its end holds its TEXT.
                [[ $word =~ ^-[^t-]*t$ ]] && ((i++))
                continue ;;
            esac
        fi
        [[ -n $style ]] || style=$word
    done
    # The word after a --text or -t is a TEXT: nothing to offer.
    if ((i > COMP_CWORD)); then
        COMPREPLY=()
        return
    fi
    if [[ -z $operands && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    if [[ -z $style ]]; then
        COMPREPLY=($(compgen -W "$styles" -- "$cur"))
        return
    fi
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _morvel morvel
