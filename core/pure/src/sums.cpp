/*
 * Computes the mean of values per group with compensated sums. means_by_key numbers its keys in
 * order of first appearance through GroupIndex, hands those numbers to group_means as codes, and
 * returns the result sorted by key. NaN values are left out of both sum and count.
 */
#include "plixa/pure/sums.hpp"

#include <algorithm>

namespace plixa {

// Rows with a negative code are skipped; other codes index the arrays directly, so they must be
// below group_count. A group without usable values gets NaN.
std::vector<double> group_means(const std::int64_t* codes, const double* values, std::size_t rows,
                                std::size_t group_count) {
    std::vector<CompensatedSum> sums(group_count);
    std::vector<std::int64_t> counts(group_count, 0);
    std::vector<unsigned char> has_infinity(group_count, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::int64_t group = codes[i];
        const double value = values[i];
        if (group < 0 || std::isnan(value)) continue;
        ++counts[group];
        sums[group].add(value);
        // Remembered so that a sum made non-finite by its input isn't mistaken for overflow and
        // recomputed.
        if (std::isinf(value)) has_infinity[group] = 1;
    }
    std::vector<double> means(group_count);
    bool overflowed = false;
    for (std::size_t g = 0; g < group_count; ++g) {
        means[g] = counts[g] == 0 ? std::nan("") : sums[g].value() / static_cast<double>(counts[g]);
        // Finite values whose running sum left the range of doubles.
        if (counts[g] != 0 && !has_infinity[g] && !std::isfinite(sums[g].value()))
            overflowed = true;
    }
    if (!overflowed) return means;
    // Those groups again, summed at a scale of 2^-64 (exact for all but
    // values far below the sum), so that a mean within range is found.
    constexpr double kDown = 0x1p-64, kUp = 0x1p64;
    // For two values of 1.5e308 the plain sum overflows; scaled, it is about 1.6e289, and halving
    // and scaling back gives 1.5e308.
    std::vector<CompensatedSum> scaled(group_count);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::int64_t group = codes[i];
        if (group < 0 || std::isnan(values[i]) || std::isfinite(sums[group].value()) ||
            has_infinity[group])
            continue;
        scaled[group].add(values[i] * kDown);
    }
    for (std::size_t g = 0; g < group_count; ++g) {
        if (counts[g] == 0 || has_infinity[g] || std::isfinite(sums[g].value())) continue;
        // Dividing before scaling up matters: the scaled-up sum would overflow again.
        means[g] = scaled[g].value() / static_cast<double>(counts[g]) * kUp;
    }
    return means;
}

namespace {

// Open-addressing table from key to the group's index in order of first
// appearance; few distinct keys (time steps) against many rows.
class GroupIndex {
public:
    // The capacity must be a power of two, because mask_ = capacity - 1 selects the slot bits;
    // doubling keeps it so.
    GroupIndex() { resize(1024); }

    std::size_t find_or_add(std::int64_t key) {
        std::size_t slot = slot_of(key);
        // Linear probing. Keys are never removed, so the first free slot proves that the key is
        // new.
        while (used_[slot]) {
            if (keys_[slot] == key) return groups_[slot];
            slot = (slot + 1) & mask_;
        }
        const std::size_t group = size_++;
        used_[slot] = 1;
        keys_[slot] = key;
        groups_[slot] = group;
        // Keeps the table at most half full, so a probe always meets a free slot. Group numbers
        // survive the move.
        if (2 * size_ > keys_.size()) resize(2 * keys_.size());
        return group;
    }

private:
    std::size_t slot_of(std::int64_t key) const {
        // The unsigned product wraps, and its top bits pick the slot: ten of them for 1024 slots,
        // with shift_ at 54.
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >>
                                        shift_) &
               mask_;
    }

    void resize(std::size_t capacity) {
        // The old arrays are moved aside first, since every entry needs a new slot under the new
        // mask_ and shift_.
        std::vector<std::int64_t> keys = std::move(keys_);
        std::vector<std::size_t> groups = std::move(groups_);
        std::vector<unsigned char> used = std::move(used_);
        keys_.assign(capacity, 0);
        groups_.assign(capacity, 0);
        used_.assign(capacity, 0);
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (!used[i]) continue;
            std::size_t slot = slot_of(keys[i]);
            while (used_[slot]) slot = (slot + 1) & mask_;
            used_[slot] = 1;
            keys_[slot] = keys[i];
            groups_[slot] = groups[i];
        }
    }

    std::vector<std::int64_t> keys_;
    std::vector<std::size_t> groups_;
    std::vector<unsigned char> used_;
    std::size_t mask_ = 0;
    int shift_ = 64;
    std::size_t size_ = 0;
};

}  // namespace

KeyedMeans means_by_key(const std::int64_t* keys, const double* values, std::size_t rows,
                        std::int64_t missing) {
    GroupIndex index;
    std::vector<std::int64_t> first_seen;
    std::vector<std::int64_t> codes(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        if (keys[i] == missing) {
            // A negative code makes group_means pass over the row.
            codes[i] = -1;
            continue;
        }
        const std::size_t group = index.find_or_add(keys[i]);
        // Group numbers are handed out consecutively, so one equal to the current count belongs to
        // a key just added.
        if (group == first_seen.size()) first_seen.push_back(keys[i]);
        codes[i] = static_cast<std::int64_t>(group);
    }
    // A key whose values are all NaN still has a group here and stays in the result with a NaN
    // mean.
    std::vector<double> means = group_means(codes.data(), values, rows, first_seen.size());
    std::vector<std::size_t> order(first_seen.size());
    for (std::size_t g = 0; g < order.size(); ++g) order[g] = g;
    // Sorts group numbers instead of the keys, so that each key can still be paired with its mean.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return first_seen[a] < first_seen[b]; });
    KeyedMeans result;
    result.keys.reserve(order.size());
    result.means.reserve(order.size());
    for (std::size_t g : order) {
        result.keys.push_back(first_seen[g]);
        result.means.push_back(means[g]);
    }
    return result;
}

}  // namespace plixa
