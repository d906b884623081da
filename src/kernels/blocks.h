// The block driver. Texts are converted while they are copied, a block of
// simd::width bytes at a time, from the input straight into the result. A
// span that is not a whole number of blocks ends with one more block that
// overlaps the one before it, recomputed from the input, so that no byte past
// the span is read and no byte loop runs. Every kernel that uses it needs
// n >= block.

// The lanes of a block that start at an odd or even position.
inline vec phase(size_t start) {
    return (start % 2 == 0) ? simd::odd_lanes() : v_xor(simd::odd_lanes(), splat(case_bit));
}

// Store block_at(at, odd) at every block of out[first, n), where the blocks
// before `first` are stored already and block <= first <= n: from the block
// boundary of the result at or before `first`, so that every store but the
// last is aligned, whole groups of `group` blocks, then one block at a time,
// then one that ends at n and overlaps the block before it (block_at never
// sees 0, so it may read the byte before its block). `odd` holds the case bit
// in the lanes at odd text positions, the text's position at out[0] being odd
// when `odd_start` is. Each group is loaded before any of it is stored, its
// blocks spelt out by a pack, so that no level of optimisation leaves it a
// loop; the loop counts its groups, which leaves one pointer a side and no
// index to keep, two instructions a group fewer than a bound on the index.
template <class Block, size_t... k>
MORVEL_INLINE void store_group(byte* out, size_t at, vec odd, const Block& block_at, std::index_sequence<k...>) {
    const vec converted[] = {block_at(at + k * block, odd)...};
    (store(out + at + k * block, converted[k]), ...);
}

template <size_t group, class Block>
inline void store_blocks(byte* out, size_t n, size_t first, bool odd_start, Block block_at) {
    size_t i = first - reinterpret_cast<std::uintptr_t>(out + first) % block;
    const vec odd = phase(i + odd_start);
    for (size_t groups = (n - i) / (group * block); groups > 0; --groups, i += group * block)
        store_group(out, i, odd, block_at, std::make_index_sequence<group>{});
    for (; i + block <= n; i += block) store(out + i, block_at(i, odd));
    // A span of one block was stored whole before.
    if (i < n && n > block) store(out + n - block, block_at(n - block, phase(n - block + odd_start)));
}

// The styles that look at a run of bytes whole work on chunks of 64 bytes
// described by bit masks (bit k for byte k of the chunk). A chunk is
// 64 / block blocks at the given offsets; the last chunk of a span of 64
// bytes or more overlaps the chunk before it, and a shorter span has as many
// blocks as it needs, placed at min(block * k, n - block), so the blocks
// always cover the chunk without reading past the span. An overlapping chunk
// stores again bytes that the chunk before stored.
constexpr int chunk_blocks = static_cast<int>(64 / block);

struct chunk_span {
    size_t base;        // index of bit 0
    size_t offset[4];   // of each block, from base
    int blocks;         // chunk_blocks, or fewer for a span shorter than a chunk
    unsigned skip;      // low bits already done by the chunk before
    unsigned valid;     // bits of the chunk that lie in the span
};

constexpr chunk_span whole_chunk_at(size_t base, unsigned skip) {
    chunk_span span{base, {0, 0, 0, 0}, chunk_blocks, skip, 64};
    for (int k = 0; k < chunk_blocks; ++k) span.offset[k] = block * static_cast<size_t>(k);
    return span;
}

// A whole chunk of 64 bytes at `done`.
inline chunk_span full_chunk(size_t done) { return whole_chunk_at(done, 0); }

// The last chunk, for the n - done < 64 bytes that follow `done` (n >= block).
inline chunk_span last_chunk(size_t n, size_t done) {
    if (n >= 64) return whole_chunk_at(n - 64, static_cast<unsigned>(done - (n - 64)));
    const size_t last = n - block;
    const int blocks = static_cast<int>((n + block - 1) / block);
    chunk_span span{0, {0, 0, 0, 0}, blocks, 0, static_cast<unsigned>(n)};
    for (int k = 0; k < blocks; ++k) span.offset[k] = block * k < last ? block * k : last;
    return span;
}

// The bits of a chunk's mask for its new bytes, bit 0 for the first new one.
template <class Lanes>
inline uint64_t chunk_bits(const vec* v, const chunk_span& span, Lanes lanes) {
    uint64_t m = 0;
    for (int k = 0; k < span.blocks; ++k) m |= simd::bits(lanes(v[k])) << span.offset[k];
    return m >> span.skip;
}

// The same, from a function that gives each block's bits.
template <class Bits>
inline uint64_t chunk_bits_of(const vec* v, const chunk_span& span, Bits bits_of) {
    uint64_t m = 0;
    for (int k = 0; k < span.blocks; ++k) m |= bits_of(v[k]) << span.offset[k];
    return m >> span.skip;
}

// The case bit in lane j of block k of a chunk when bit offset[k] + j of m
// is set. A whole chunk's blocks lie one after the other, which lets a tier
// spread the bits to all of them at once.
template <class S = simd>
inline void chunk_case_bits(uint64_t m, const chunk_span& span, vec* bit) {
    if constexpr (has_chunk_case_bits<S>::value) {
        if (span.valid == 64) {
            S::chunk_case_bits(m, bit);
            return;
        }
    }
    for (int k = 0; k < span.blocks; ++k) bit[k] = v_and(simd::from_bits(m >> span.offset[k]), splat(case_bit));
}

// The bits of a block or chunk of `width` bytes whose first `skip` bytes the
// one before it did: its own bits for the rest, moved up past them, and for
// them the top bits of `before`, the one before's.
inline uint64_t with_overlap(uint64_t own, unsigned skip, uint64_t before, unsigned width) {
    return skip == 0 ? own : (own << skip) | (before >> (width - skip));
}

// Store each block of a chunk as lanes(v, case bit in the lanes of `bits`),
// where bit 0 of `bits` is the chunk's first new byte and `before` holds the
// bits of the chunk before, for the bytes an overlapping chunk stores again.
template <class Lanes>
inline void store_chunk(byte* out, const vec* v, const chunk_span& span, uint64_t bits, uint64_t before,
                        Lanes lanes) {
    vec bit[4];
    chunk_case_bits(with_overlap(bits, span.skip, before, 64), span, bit);
    for (int k = 0; k < span.blocks; ++k) store(out + span.base + span.offset[k], lanes(v[k], bit[k]));
}

// Run convert_chunk over the chunks of in[0, n), n >= block.
template <class Chunk>
inline void for_each_chunk(size_t n, Chunk convert_chunk) {
    size_t done = 0;
    for (; done + 64 <= n; done += 64) convert_chunk(full_chunk(done), done);
    if (done < n) convert_chunk(last_chunk(n, done), done);
}

// The first of each run of bits of `starts` that follows a bit of `resets`
// (or the chunk's start, when `pending`): adding the resets to the bits that
// are no start sends a carry from each reset across them into the first start
// after it. `pending` becomes whether a carry leaves the chunk.
inline uint64_t first_after(uint64_t starts, uint64_t resets, bool& pending) {
    const uint64_t others = ~starts;
    const uint64_t sum = others + resets;
    const bool carry_out = sum < others;
    const uint64_t total = sum + (pending ? 1 : 0);
    pending = carry_out || total < sum;
    return total & starts;
}
