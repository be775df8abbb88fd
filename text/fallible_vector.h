// A growing array of plain values whose every allocation can fail without an
// exception: the operations that need memory say by their result whether
// they got it, and leave the array as it was when they did not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "allocation.h"

template <class T>
class FallibleVector {
    static_assert(std::is_trivially_copyable_v<T>, "values are moved with memcpy and realloc");

public:
    constexpr FallibleVector() noexcept = default;
    ~FallibleVector() { ReleaseBlock(data_); }

    FallibleVector(FallibleVector&& other) noexcept { Take(other); }
    FallibleVector& operator=(FallibleVector&& other) noexcept
    {
        if (this != &other) {
            ReleaseBlock(data_);
            Take(other);
        }
        return *this;
    }
    // Copying needs memory: CopyFrom says whether it got it.
    FallibleVector(const FallibleVector&) = delete;
    FallibleVector& operator=(const FallibleVector&) = delete;

    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    // Room for `count` values in all, exactly.
    [[nodiscard]] bool reserve(std::size_t count) noexcept { return count <= capacity_ || Reallocate(count); }

    // Room for `extra` more values, grown as appending grows it.
    [[nodiscard]] bool make_room(std::size_t extra) noexcept
    {
        // Room already there is one comparison: loading asks for it at every rule.
        if (extra <= capacity_ - size_) return true;
        return extra <= MaxSize() - size_ && Grow(size_ + extra);
    }

    // `count` values; those added are left as they come (write them before reading).
    [[nodiscard]] bool resize_for_overwrite(std::size_t count) noexcept
    {
        if (count > capacity_ && !Grow(count)) return false;
        size_ = count;
        return true;
    }

    // `count` copies of value.
    [[nodiscard]] bool assign(std::size_t count, const T& value) noexcept
    {
        if (!resize_for_overwrite(count)) return false;
        for (std::size_t i = 0; i < count; ++i) data_[i] = value;
        return true;
    }

    [[nodiscard]] bool assign(const T* values, std::size_t count) noexcept
    {
        if (count > capacity_ && !Reallocate(count)) return false;
        if (count) std::memmove(data_, values, count * sizeof(T));
        size_ = count;
        return true;
    }

    [[nodiscard]] bool append(const T* values, std::size_t count) noexcept
    {
        if (count > MaxSize() - size_) return false;
        if (size_ + count > capacity_ && !Grow(size_ + count)) return false;
        if (count) std::memcpy(data_ + size_, values, count * sizeof(T));
        size_ += count;
        return true;
    }

    [[nodiscard]] bool push_back(const T& value) noexcept
    {
        if (size_ == capacity_ && !Grow(size_ + 1)) return false;
        data_[size_++] = value;
        return true;
    }

    // For a caller that has seen the room there: no test, no growth.
    void resize_within_room(std::size_t count) noexcept { size_ = count; }  // count <= capacity()
    void push_back_within_room(const T& value) noexcept { data_[size_++] = value; }  // size() < capacity()

    [[nodiscard]] bool CopyFrom(const FallibleVector& other) noexcept { return assign(other.data_, other.size_); }

    // Keeps the first `count` values (count <= size()); the storage stays.
    void truncate(std::size_t count) noexcept { size_ = count < size_ ? count : size_; }
    void clear() noexcept { size_ = 0; }

    // Gives the unused room back; when that fails the array simply keeps it.
    void shrink_to_fit() noexcept
    {
        if (size_ == capacity_) return;
        if (size_ == 0) {
            ReleaseBlock(data_);
            data_ = nullptr;
            capacity_ = 0;
            return;
        }
        Reallocate(size_);
    }

    void swap(FallibleVector& other) noexcept
    {
        FallibleVector held(static_cast<FallibleVector&&>(other));
        other = static_cast<FallibleVector&&>(*this);
        *this = static_cast<FallibleVector&&>(held);
    }

    static constexpr std::size_t MaxSize() noexcept { return SIZE_MAX / sizeof(T); }

private:
    void Take(FallibleVector& other) noexcept
    {
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }

    bool Reallocate(std::size_t count) noexcept
    {
        if (count > MaxSize()) return false;
        void* block = ResizeBlock(data_, count * sizeof(T));
        if (!block) return false;
        data_ = static_cast<T*>(block);
        capacity_ = count;
        return true;
    }

    // Half as much again, so that appending one at a time costs a constant per value.
    bool Grow(std::size_t needed) noexcept
    {
        std::size_t wanted = capacity_ + capacity_ / 2;
        if (wanted < needed || wanted > MaxSize()) wanted = needed;
        if (wanted < 16) wanted = needed > 16 ? needed : 16;
        return Reallocate(wanted);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Bytes of text: what the module's path uses in place of std::string.
using ByteBuffer = FallibleVector<char>;

inline std::string_view View(const ByteBuffer& bytes) noexcept { return {bytes.data(), bytes.size()}; }
