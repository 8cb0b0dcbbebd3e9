// The LZ codec. The encoder finds, at every searched position, the candidate
// that the stream's rule selects (best score, nearest among equals) from the
// sorted suffixes of the input instead of walking every earlier position:
// see `MatchFinder`. The decoder copies literal runs and matches in words
// where the buffers leave room, and byte by byte near their ends.
#include "archive/codec.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "platform/memory.h"

namespace arc {
namespace {

constexpr std::uint32_t min_match = 4;
constexpr std::uint32_t max_match = 8195;
constexpr std::uint32_t max_short_match = 35;  // longer ones carry an extra length byte
constexpr std::uint32_t max_window = 1048576;

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

void store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ---------------------------------------------------------------- encoding

// The window: every earlier position at most this far back is a candidate.
std::uint32_t window_for(std::uint32_t size) {
    if (size >= max_window) return max_window;
    return std::max<std::uint32_t>(512, std::bit_floor(size) << 1);
}

// The escape byte: the least frequent value, the highest among equals.
std::uint8_t choose_escape(const std::uint8_t* in, std::uint32_t size) {
    std::uint32_t counts[4][256] = {};
    std::uint32_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts[0][in[i]];
        ++counts[1][in[i + 1]];
        ++counts[2][in[i + 2]];
        ++counts[3][in[i + 3]];
    }
    for (; i < size; ++i) ++counts[0][in[i]];
    std::uint32_t best_count = UINT32_MAX;
    int escape = 255;
    for (int value = 0; value < 256; ++value) {
        const std::uint32_t count = counts[0][value] + counts[1][value] + counts[2][value] + counts[3][value];
        if (count <= best_count) {
            best_count = count;
            escape = value;
        }
    }
    return static_cast<std::uint8_t>(escape);
}

// Length of the common prefix of a and b, known to be at least `known`,
// counted up to `cap`; both stretches lie inside the input.
std::uint32_t common_length(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t known, std::uint32_t cap) {
    std::uint32_t length = known;
    while (length + 8 <= cap) {
        const std::uint64_t diff = load64(a + length) ^ load64(b + length);
        if (diff != 0) return length + (static_cast<std::uint32_t>(std::countr_zero(diff)) >> 3);
        length += 8;
    }
    while (length < cap && a[length] == b[length]) ++length;
    return length;
}

struct Match {
    std::uint32_t length = 0;  // 0: no candidate scores 0 or more
    std::uint32_t distance = 0;
};

// The size class of a distance: the number of distance bytes beyond one.
std::uint32_t distance_class(std::uint32_t distance) { return distance <= 255 ? 0 : distance <= 65535 ? 1 : 2; }

// What a match saves: its length minus the size of its token.
int match_score(std::uint32_t length, std::uint32_t distance) {
    return static_cast<int>(length) - 3 - (length > max_short_match ? 1 : 0) -
           static_cast<int>(distance_class(distance));
}

// The sorted order of all suffixes of `text` (a shorter suffix before every
// longer one it begins), by prefix doubling: each round sorts by the ranks of
// the first h bytes and of the h bytes after them. `rank` ends as the inverse
// of `order`; the result is `rank` or `heads`, whichever holds it at the end.
// `scratch` is work space of `size` words.
std::uint32_t* sort_suffixes(const std::uint8_t* text, std::uint32_t size, std::uint32_t* order, std::uint32_t* rank,
                             std::uint32_t* scratch, std::uint32_t* heads) {
    std::uint32_t starts[257] = {};
    for (std::uint32_t i = 0; i < size; ++i) ++starts[text[i] + 1];
    for (int value = 0; value < 256; ++value) starts[value + 1] += starts[value];
    for (std::uint32_t i = 0; i < size; ++i) rank[i] = starts[text[i]];  // a group's rank: its first index
    std::uint32_t fill[256];
    for (int value = 0; value < 256; ++value) fill[value] = starts[value];
    for (std::uint32_t i = 0; i < size; ++i) order[fill[text[i]]++] = i;

    for (std::uint32_t h = 1; h < size; h <<= 1) {
        // By the second key: suffixes without h more bytes first, then the
        // others in the order of the suffix h further on.
        std::uint32_t k = 0;
        for (std::uint32_t i = size - h; i < size; ++i) scratch[k++] = i;
        for (std::uint32_t j = 0; j < size; ++j)
            if (order[j] >= h) scratch[k++] = order[j] - h;
        // Stably by the first key, into the groups.
        for (std::uint32_t j = 0; j < size; ++j) heads[j] = j;
        for (std::uint32_t j = 0; j < size; ++j) order[heads[rank[scratch[j]]]++] = scratch[j];
        // New groups, in `heads`.
        bool all_distinct = true;
        heads[order[0]] = 0;
        for (std::uint32_t j = 1; j < size; ++j) {
            const std::uint32_t a = order[j - 1], b = order[j];
            const bool same = rank[a] == rank[b] &&
                              (a + h < size ? rank[a + h] : UINT32_MAX) == (b + h < size ? rank[b + h] : UINT32_MAX);
            heads[b] = same ? heads[a] : j;
            all_distinct = all_distinct && !same;
        }
        std::swap(rank, heads);
        if (all_distinct) break;
    }
    return rank;
}

// Segment trees over the ranks of a block's suffixes: an array of 2 * leaves
// words, root at 1, leaf i at leaves + i, leaves a power of two.
constexpr std::uint32_t none = UINT32_MAX;

// The last leaf before `leaf` whose value passes `test`, or `none`; `Test`
// also holds for a node whenever it holds for one of its leaves.
template <typename Test>
std::uint32_t last_before(const std::uint32_t* tree, std::uint32_t leaves, std::uint32_t leaf, Test test) {
    for (std::uint32_t node = leaves + leaf; node > 1; node >>= 1) {
        if ((node & 1) && test(tree[node - 1])) {
            node -= 1;
            while (node < leaves) node = test(tree[2 * node + 1]) ? 2 * node + 1 : 2 * node;
            return node - leaves;
        }
    }
    return none;
}

// The first leaf after `leaf` whose value passes `test`, or `none`.
template <typename Test>
std::uint32_t first_after(const std::uint32_t* tree, std::uint32_t leaves, std::uint32_t leaf, Test test) {
    for (std::uint32_t node = leaves + leaf; node > 1; node >>= 1) {
        if (!(node & 1) && test(tree[node + 1])) {
            node += 1;
            while (node < leaves) node = test(tree[2 * node]) ? 2 * node : 2 * node + 1;
            return node - leaves;
        }
    }
    return none;
}

// The stream's rule picks, at a position, the earlier position within the
// window with the best score (length minus token size), the nearest among
// equals. Walking every earlier position is quadratic on runs and on
// records of a table, so the finder works on the sorted suffixes of a block
// of the input instead, with two trees over their ranks: the newest inserted
// position under each stretch of ranks, and the least common prefix of
// neighbours under each stretch.
//
// Why a few queries find the same winner: the score never falls as the
// length grows or the distance shrinks, so the winner is the nearest
// position reaching its own length. Of those, only the longest within each
// distance class (at most 255, 65535, the window back) can win, or, where
// that is 36, the nearest reaching 35 (36 bytes need an extra length byte
// and score what 35 do). The longest within a distance is the longer of the
// two nearest ranks inserted within it; the nearest position sharing l bytes
// is the newest one in the stretch of ranks around the position whose
// neighbours share l bytes.
//
// The input is taken in blocks that hold the window before them and the
// longest match after them; an input that fits the window is one block.
class MatchFinder {
public:
    MatchFinder(const std::uint8_t* in, std::uint32_t size, std::uint32_t window, std::uint32_t* work)
        : in_(in),
          size_(size),
          window_(window),
          capacity_(block_capacity(size, window)),
          leaves_(std::bit_ceil(std::max<std::uint32_t>(capacity_, 1))),
          order_(work),
          rank_a_(order_ + capacity_),
          rank_b_(rank_a_ + capacity_),
          scratch_(rank_b_ + capacity_),
          newest_(scratch_ + capacity_),
          shared_(newest_ + 2 * std::size_t{leaves_}) {}

    static std::size_t work_words(std::uint32_t size, std::uint32_t window) {
        const std::uint32_t capacity = block_capacity(size, window);
        return 4 * std::size_t{capacity} + 4 * std::size_t{std::bit_ceil(std::max<std::uint32_t>(capacity, 1))};
    }

    // The winning earlier position for `position`, which has at least five
    // bytes left. Positions are asked in increasing order; every position
    // before the one asked counts as inserted.
    Match find(std::uint32_t position) {
        if (position >= block_end_) start_block(position);
        const std::uint32_t here = position - base_;
        for (; inserted_ < here; ++inserted_)
            for (std::uint32_t node = leaves_ + rank_[inserted_]; node != 0; node >>= 1) newest_[node] = inserted_ + 1;

        const std::uint32_t cap = std::min(max_match, size_ - position);
        Match best;
        int best_score = -1;
        const auto consider = [&](std::uint32_t other) {
            const std::uint32_t length = common_length(text_ + other, text_ + here, 0, cap);
            const std::uint32_t distance = here - other;
            const int score = match_score(length, distance);
            if (score > best_score || (score == best_score && distance < best.distance)) {
                best_score = score;
                best = {length, distance};
            }
        };
        const auto consider_longest = [&](std::uint32_t longest) {
            const std::uint32_t other = nearest_sharing(here, longest);
            consider(other);
            if (longest == max_short_match + 1) consider(nearest_sharing(here, max_short_match));
            return here - other;
        };

        const std::uint32_t longest = longest_within(here, window_, cap);
        if (longest < min_match) return {};
        const std::uint32_t farthest_class = distance_class(consider_longest(longest));
        for (std::uint32_t size_class = 0; size_class < farthest_class; ++size_class) {
            const std::uint32_t shorter = longest_within(here, size_class == 0 ? 255 : 65535, cap);
            if (shorter >= min_match) consider_longest(shorter);
        }
        return best;
    }

private:
    static std::uint32_t block_capacity(std::uint32_t size, std::uint32_t window) {
        if (size <= window) return size;
        return std::min(size, window + window / 2 + max_match);
    }

    // Sorts the suffixes of the block that starts its searches at
    // `position`, with the inserted positions before it.
    void start_block(std::uint32_t position) {
        const bool whole = size_ <= window_;
        base_ = whole || position < window_ ? 0 : position - window_;
        block_end_ = whole ? size_ : std::min(size_, position + window_ / 2);
        const std::uint32_t length = std::min(size_, block_end_ + max_match) - base_;
        text_ = in_ + base_;
        rank_ = sort_suffixes(text_, length, order_, rank_a_, scratch_, rank_b_);

        // Least common prefix of neighbours in sorted order (Kasai's walk).
        std::uint32_t* shared_leaves = shared_ + leaves_;
        std::uint32_t common = 0;
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint32_t r = rank_[i];
            if (r == 0) {
                common = 0;
                shared_leaves[0] = 0;
                continue;
            }
            const std::uint32_t j = order_[r - 1];
            while (i + common < length && j + common < length && text_[i + common] == text_[j + common]) ++common;
            shared_leaves[r] = common;
            if (common > 0) --common;
        }
        std::fill(shared_leaves + length, shared_leaves + leaves_, 0u);
        for (std::uint32_t node = leaves_ - 1; node >= 1; --node)
            shared_[node] = std::min(shared_[2 * node], shared_[2 * node + 1]);
        std::fill(newest_, newest_ + 2 * std::size_t{leaves_}, 0u);
        inserted_ = 0;
    }

    // The longest match for `here` among the positions at most `reach` back.
    std::uint32_t longest_within(std::uint32_t here, std::uint32_t reach, std::uint32_t cap) const {
        const std::uint32_t lowest = here >= reach ? here - reach + 1 : 1;  // stored as position + 1
        const auto reachable = [lowest](std::uint32_t newest) { return newest >= lowest; };
        const std::uint32_t r = rank_[here];
        std::uint32_t longest = 0;
        for (std::uint32_t neighbour :
             {last_before(newest_, leaves_, r, reachable), first_after(newest_, leaves_, r, reachable)}) {
            if (neighbour == none) continue;
            const std::uint32_t other = newest_[leaves_ + neighbour] - 1;
            longest = std::max(longest, common_length(text_ + other, text_ + here, 0, cap));
        }
        return longest;
    }

    // The newest inserted position sharing at least `length` bytes with `here`
    // (one is known to exist).
    std::uint32_t nearest_sharing(std::uint32_t here, std::uint32_t length) const {
        const std::uint32_t r = rank_[here];
        const auto apart = [length](std::uint32_t shared) { return shared < length; };
        std::uint32_t low = shared_[leaves_ + r] < length ? r : last_before(shared_, leaves_, r, apart);
        std::uint32_t high = first_after(shared_, leaves_, r, apart);
        high = high == none ? leaves_ : high;
        std::uint32_t newest = 0;
        for (low += leaves_, high += leaves_; low < high; low >>= 1, high >>= 1) {
            if (low & 1) newest = std::max(newest, newest_[low++]);
            if (high & 1) newest = std::max(newest, newest_[--high]);
        }
        return newest - 1;
    }

    const std::uint8_t* in_;
    std::uint32_t size_;
    std::uint32_t window_;
    std::uint32_t capacity_;  // the longest block
    std::uint32_t leaves_;
    std::uint32_t* order_;  // block suffixes in sorted order
    std::uint32_t* rank_a_;
    std::uint32_t* rank_b_;
    std::uint32_t* scratch_;
    std::uint32_t* newest_;          // tree: newest inserted position + 1 under a stretch of ranks
    std::uint32_t* shared_;          // tree: least prefix shared by neighbours in a stretch
    std::uint32_t* rank_ = nullptr;  // by block position: its rank (rank_a_ or rank_b_)
    const std::uint8_t* text_ = nullptr;
    std::uint32_t base_ = 0;       // input position of the block's first byte
    std::uint32_t block_end_ = 0;  // input position of the first search of the next block
    std::uint32_t inserted_ = 0;   // block positions before this one are inserted
};

std::uint8_t* put_literal(std::uint8_t* out, std::uint8_t byte, std::uint8_t escape) {
    if (byte == escape) *out++ = escape;
    *out++ = byte;
    return out;
}

std::uint8_t* put_match(std::uint8_t* out, Match match, std::uint8_t escape) {
    const std::uint32_t extra = match.length > max_short_match ? 1 : 0;
    const std::uint32_t mode = distance_class(match.distance);
    const std::uint32_t code = ((match.length - min_match) << 3 | extra << 2 | mode) & 0xFF;
    *out++ = escape;
    *out++ = static_cast<std::uint8_t>(code >= escape ? code + 1 : code);
    if (extra) *out++ = static_cast<std::uint8_t>((match.length - min_match) >> 5);
    const std::uint32_t field = match.distance - 1;
    for (std::uint32_t i = 0; i <= mode; ++i) *out++ = static_cast<std::uint8_t>(field >> (8 * i));
    return out;
}

std::uint8_t* encode_tokens(const std::uint8_t* in, std::uint32_t size, std::uint8_t escape, MatchFinder& finder,
                            std::uint8_t* out) {
    std::uint32_t i = 0;
    while (i < size) {
        // The last four bytes never start a match.
        const Match match = size - i > 4 ? finder.find(i) : Match{};
        if (match.length == 0) {
            out = put_literal(out, in[i++], escape);
            continue;
        }
        out = put_match(out, match, escape);
        i += match.length;
    }
    return out;
}

// ---------------------------------------------------------------- decoding

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// Copies `length` bytes to `out` from `distance` bytes back, as a front-to-back
// byte copy would; writes may run up to 15 bytes past out + length.
[[gnu::always_inline]] inline void copy_match_wild(std::uint8_t* out, std::uint32_t distance, std::uint32_t length) {
    const std::uint8_t* from = out - distance;
    std::uint8_t* const end = out + length;
    if (distance >= 16) {
        do {
            std::memcpy(out, from, 16);
            out += 16;
            from += 16;
        } while (out < end);
        return;
    }
    if (distance < 8) {
        // Lay down one period-consistent word byte by byte, then copy words
        // from a multiple of the period that is at least 8 back.
        for (int k = 0; k < 8; ++k) out[k] = from[k];
        const std::uint32_t step = distance * ((8 + distance - 1) / distance);
        out += 8;
        from = out - step;
    }
    while (out < end) {
        std::memcpy(out, from, 8);
        out += 8;
        from += 8;
    }
}

// A token that starts with the escape byte: a literal escape byte (length
// 0) or a match.
struct EscapeToken {
    std::uint32_t size;  // bytes in the stream, the escape byte included
    std::uint32_t length;
    std::uint32_t distance;
};

// Reads the token in `word`, the eight stream bytes from its escape byte on
// (little-endian; no token takes more than six). `previous_distance` is the
// distance of the match before it. Checks nothing.
[[gnu::always_inline]] inline EscapeToken read_escape_token(std::uint64_t word, std::uint8_t escape,
                                                            std::uint32_t previous_distance) {
    std::uint64_t fields = word >> 8;
    const std::uint32_t code = fields & 0xFF;
    if (code == escape) return {2, 0, 0};
    fields >>= 8;
    const std::uint32_t value = code > escape ? code - 1 : code;
    const std::uint32_t extra = value >> 2 & 1;
    const std::uint32_t mode = value & 3;
    std::uint32_t length = (value >> 3) + min_match;
    if (extra) {
        length += static_cast<std::uint32_t>(fields & 0xFF) << 5;
        fields >>= 8;
    }
    constexpr std::uint32_t field_masks[4] = {0xFF, 0xFFFF, 0xFFFFFF, 0};
    const std::uint32_t distance =
        mode == 3 ? previous_distance + 1 : static_cast<std::uint32_t>(fields & field_masks[mode]) + 1;
    return {2 + extra + ((mode + 1) & 3), length, distance};
}

// The eight bytes from `in` on, zeros standing in for those at or past `end`.
inline std::uint64_t load64_before(const std::uint8_t* in, const std::uint8_t* end) {
    if (end - in >= 8) return load64(in);
    std::uint8_t word[8] = {};
    std::memcpy(word, in, static_cast<std::size_t>(end - in));
    return load64(word);
}

// Copies eight bytes and moves both cursors over the literals among them,
// up to the first escape byte. True when all eight were literals. Both
// cursors must have eight bytes of room.
inline bool copy_literal_word(const std::uint8_t*& in, std::uint8_t*& out, std::uint64_t escapes) {
    const std::uint64_t x = load64(in) ^ escapes;
    const std::uint64_t found = (x - ones) & ~x & highs;
    std::memcpy(out, in, 8);
    const unsigned literals = found == 0 ? 8 : static_cast<unsigned>(std::countr_zero(found)) >> 3;
    in += literals;
    out += literals;
    return found == 0;
}

template <DecodeChecks checks>
int decode_tokens(const std::uint8_t* in, const std::uint8_t* const in_end, std::uint8_t* const out_begin,
                  std::uint8_t* const out_end, std::uint8_t escape) {
    constexpr bool checked = checks == DecodeChecks::checked;
    const std::uint64_t escapes = ones * escape;
    std::uint8_t* out = out_begin;
    std::uint32_t previous_distance = 0;

    // Far from both ends every token lies inside the stream and every match
    // fits the output with room for word copies, so only distances need a
    // check there; the loop after this one checks everything near the ends.
    constexpr std::ptrdiff_t input_margin = 16, output_margin = max_match + 32;
    const std::uint8_t* const in_fast_end = in_end - std::min(in_end - in, input_margin);
    std::uint8_t* const out_fast_end = out_end - std::min(out_end - out_begin, output_margin);
    while (in < in_fast_end && out < out_fast_end) {
        if (copy_literal_word(in, out, escapes)) continue;

        const EscapeToken token = read_escape_token(load64(in), escape, previous_distance);
        in += token.size;
        if (token.length == 0) [[unlikely]] {
            *out++ = escape;
            continue;
        }
        if (checked && token.distance > out - out_begin) return codec_failure;  // reaches before the output
        previous_distance = token.distance;
        copy_match_wild(out, token.distance, token.length);
        out += token.length;
    }

    while (in < in_end) {
        if (in_end - in >= 8 && out_end - out >= 8) {
            // Eight bytes at a time up to the next escape byte.
            if (copy_literal_word(in, out, escapes)) continue;
        } else if (*in != escape) {
            if (checked && out == out_end) return codec_failure;  // output beyond the decoded size
            *out++ = *in++;
            continue;
        }

        // An escape byte at `in`.
        const EscapeToken token = read_escape_token(load64_before(in, in_end), escape, previous_distance);
        if (checked && token.size > in_end - in) return codec_failure;  // token cut by the stream end
        in += token.size;
        if (token.length == 0) {
            if (checked && out == out_end) return codec_failure;  // output beyond the decoded size
            *out++ = escape;
            continue;
        }
        if (checked && token.distance > out - out_begin) return codec_failure;  // reaches before the output
        if (checked && token.length > out_end - out) return codec_failure;      // output beyond the decoded size
        previous_distance = token.distance;
        if (out_end - out >= std::ptrdiff_t{token.length} + 16) {
            copy_match_wild(out, token.distance, token.length);
        } else {
            const std::uint8_t* from = out - token.distance;
            for (std::uint32_t k = 0; k < token.length; ++k) out[k] = from[k];
        }
        out += token.length;
    }
    if (checked && out != out_end) return codec_failure;  // tokens end short of the decoded size
    return static_cast<int>(out - out_begin);
}

}  // namespace

template <DecodeChecks checks>
int decode(const void* source, std::size_t source_size, void* destination, std::size_t capacity) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    if (source_size < codec_header_size) return codec_failure;
    const std::uint32_t decoded_size = load32(in);
    const std::uint32_t stream_size = load32(in + 4);
    if (stream_size < codec_header_size || stream_size > source_size) return codec_failure;
    if (decoded_size > INT_MAX || decoded_size > capacity) return codec_failure;
    auto* out = static_cast<std::uint8_t*>(destination);
    return decode_tokens<checks>(in + codec_header_size, in + stream_size, out, out + decoded_size, in[8]);
}

template int decode<DecodeChecks::checked>(const void*, std::size_t, void*, std::size_t);
template int decode<DecodeChecks::unchecked>(const void*, std::size_t, void*, std::size_t);

}  // namespace arc

int ARC_Encode(const void* source, std::uint32_t size, void* destination) {
    if (arc::encode_bound(size) > INT_MAX) return arc::codec_failure;
    const auto* in = static_cast<const std::uint8_t*>(source);
    const std::uint32_t window = arc::window_for(size);
    auto* block = static_cast<std::uint32_t*>(
        KitAlloc(arc::MatchFinder::work_words(size, window) * sizeof(std::uint32_t), __FILE__, __LINE__));
    if (block == nullptr) return arc::codec_failure;

    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint8_t escape = arc::choose_escape(in, size);
    arc::MatchFinder finder(in, size, window, block);
    std::uint8_t* const end = arc::encode_tokens(in, size, escape, finder, out + arc::codec_header_size);
    KitFree(block);

    const auto stream_size = static_cast<std::uint32_t>(end - out);
    arc::store32(out, size);
    arc::store32(out + 4, stream_size);
    out[8] = escape;
    return static_cast<int>(stream_size);
}

int ARC_Decode(const void* source, void* destination) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    const std::uint32_t decoded_size = arc::load32(in);
    const std::uint32_t stream_size = arc::load32(in + 4);
    if (destination == nullptr) {
        if (stream_size < arc::codec_header_size || decoded_size > INT_MAX) return arc::codec_failure;
        return static_cast<int>(decoded_size);
    }
    return arc::decode(source, stream_size, destination, decoded_size);
}
