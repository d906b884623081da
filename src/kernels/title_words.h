// Title: the words of a span that every form of title takes alike, where a
// span that does not end its text stops and where its first word starts.

// Where a title span that does not end its text stops: before a last word
// that begins in the span and that, with at most longest_minor_word bytes
// seen, may still be a minor word. A span that stops there ends at a
// separator, as a text's last span ends at its end, so the forms treat both
// alike: what lies past them is a separator.
inline size_t title_cut(const byte* in, size_t n, const carry& state, mode m, bool last) {
    if (last || ends_title_word(in[n - 1], m)) return n;
    size_t start = n - 1, length = 1;
    while (length <= longest_minor_word && start > 0 && !ends_title_word(in[start - 1], m)) {
        --start;
        ++length;
    }
    if (length > longest_minor_word) return n;                 // longer than any minor word
    if (start == 0 && !state.after_title_separator) return n;  // the rest of a word begun before
    return start;
}

// The index of the first byte of a span that is no title separator, or n.
inline size_t first_word_start(const byte* in, size_t n) {
    size_t i = 0;
    for (; i + block <= n; i += block) {
        const uint64_t words = ~simd::bits(title_separator_lanes(load(in + i))) & low_bits(block);
        if (words != 0) return i + ctz64(words);
    }
    while (i < n && is_title_separator(in[i])) ++i;
    return i;
}
