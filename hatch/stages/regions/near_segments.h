// What a scan of a search's working list hands over: the segments near
// the place asked about, in list order (see working_index.h).
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "model/store.h"

// The segments a scan of the working list visits, in list order: those the
// index found (in its scratch answer), or the whole list walked from its
// head. It holds until the list or its index is asked anything else. The
// walk reads a segment's successor as it steps onto the segment, so a scan
// may unlink the segment at hand.
class NearSegments {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LDATA*;
        using difference_type = std::ptrdiff_t;
        using pointer = LDATA* const*;
        using reference = LDATA*;
        LDATA* operator*() const { return walking_ ? node_ : *at_; }
        iterator& operator++() {
            if (walking_) {
                node_ = following_;
                following_ = node_ ? node_->next : nullptr;
            } else {
                ++at_;
            }
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_ && node_ == o.node_; }
        bool operator!=(const iterator& o) const { return !(*this == o); }

    private:
        friend class NearSegments;
        bool walking_ = false;
        LDATA* const* at_ = nullptr;  // into the index's answer
        LDATA* node_ = nullptr;       // the walk's segment
        LDATA* following_ = nullptr;  // and the one after it
    };
    // The index's answer.
    explicit NearSegments(const std::vector<LDATA*>& found) : found_(&found), head_(nullptr) {}
    // The whole list from head on.
    explicit NearSegments(LDATA* head) : found_(nullptr), head_(head) {}
    iterator begin() const {
        iterator i;
        i.walking_ = !found_;
        if (found_) {
            i.at_ = found_->data();
        } else {
            i.node_ = head_;
            i.following_ = head_ ? head_->next : nullptr;
        }
        return i;
    }
    iterator end() const {
        iterator i;
        i.walking_ = !found_;
        if (found_) i.at_ = found_->data() + found_->size();
        return i;
    }

private:
    const std::vector<LDATA*>* found_;  // null: walk from head_
    LDATA* head_;
};
