#pragma once
// A reference-counting pointer to an object of the scale library: it releases its reference when
// it goes, and keeps the library that made the object loaded for as long as it lives.
#include "scalelib/Pimvelle.h"

#include <memory>
#include <utility>

namespace pimvelle {

template <typename T> class PvPtr {
public:
    PvPtr() = default;
    // Takes over one reference that the caller already holds.
    PvPtr(T* object, std::shared_ptr<void> module) : m_object(object), m_module(std::move(module)) {}
    PvPtr(const PvPtr& other) : m_object(other.m_object), m_module(other.m_module) {
        if (m_object)
            m_object->AddRef();
    }
    PvPtr(PvPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_module(std::move(other.m_module)) {}
    PvPtr& operator=(PvPtr other) noexcept {
        std::swap(m_object, other.m_object);
        std::swap(m_module, other.m_module);
        return *this;
    }
    ~PvPtr() { reset(); }

    void reset() {
        if (auto* o = std::exchange(m_object, nullptr))
            o->Release();
        m_module.reset(); // after the release: the library may unload now
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
    std::shared_ptr<void> m_module;
};

} // namespace pimvelle
