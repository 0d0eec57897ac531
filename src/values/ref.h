// Intrusive, non-atomic reference counting for the interpreter's heap records.
//
// Everything runs on one thread, so a plain counter in the record is enough.
// T must provide `uint32_t refs_`, a static `void destroy(T*)` that frees
// the record (it is free to defer the work: values do, so that freeing a
// deeply nested list never recurses) and a static `void decremented(T*)`
// called when a holder lets go but others remain (the cycle collector's cue).
#pragma once

#include <cstdint>
#include <utility>

namespace morv {

template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(T* p) noexcept : p_(p) { if (p_) ++p_->refs_; }
    Ref(const Ref& o) noexcept : p_(o.p_) { if (p_) ++p_->refs_; }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~Ref() { drop(); }

    Ref& operator=(const Ref& o) noexcept {
        if (o.p_) ++o.p_->refs_;
        T* old = p_;
        p_ = o.p_;
        if (old) release(old);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            T* old = p_;
            p_ = o.p_;
            o.p_ = nullptr;
            if (old) release(old);
        }
        return *this;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator==(const Ref& o) const noexcept { return p_ == o.p_; }
    bool unique() const noexcept { return p_ && p_->refs_ == 1; }
    void reset() noexcept { drop(); }

private:
    void drop() noexcept {
        if (p_) {
            T* old = p_;
            p_ = nullptr;
            release(old);
        }
    }
    static void release(T* old) noexcept {
        if (--old->refs_ == 0) T::destroy(old);
        else T::decremented(old);
    }
    T* p_ = nullptr;
};

template <class T, class... A>
Ref<T> make(A&&... a) {
    return Ref<T>(new T(std::forward<A>(a)...));
}

}  // namespace morv
