// A bound member function, the body of the engine's threads:
//   Delegate<void()>(this, &FileManager::threadLoop)
// The delegate owns a holder that knows the object and the member; the object
// itself is not owned and takes no reference.
#pragma once

#include <Nerova/Base/Memory.h>

#include <utility>

namespace Nerova {

template <typename Signature>
class Delegate;

template <>
class Delegate<void()> {
public:
    /// Type-erased call target. Holders are deleted through this base, so the
    /// destructor is virtual.
    class HolderBase {
    public:
        virtual ~HolderBase() = default;
        virtual void call() = 0;
        virtual bool equals(const HolderBase& other) const = 0;
        virtual HolderBase* clone() const = 0;
    };

    template <typename T>
    class MemberHolder : public HolderBase {
    public:
        MemberHolder(T* object, void (T::*method)()) : m_object(object), m_method(method) { }

        void call() override { (m_object->*m_method)(); }

        bool equals(const HolderBase& other) const override
        {
            auto* same = dynamic_cast<const MemberHolder*>(&other);
            return same && same->m_object == m_object && same->m_method == m_method;
        }

        HolderBase* clone() const override
        {
            return new (MemoryFlag::Engine) MemberHolder(m_object, m_method);
        }

    private:
        T* m_object;
        void (T::*m_method)();
    };

    /// The kind word of a delegate bound to a member function, the only kind
    /// the engine makes.
    static constexpr int MemberKind = 1;

    Delegate() = default;

    template <typename T>
    Delegate(T* object, void (T::*method)()) :
        m_holder(new (MemoryFlag::Engine) MemberHolder<T>(object, method)), m_kind(MemberKind)
    { }

    /// Copies get holders of their own, so each copy frees only its own.
    Delegate(const Delegate& other) :
        m_holder(other.m_holder ? other.m_holder->clone() : nullptr), m_kind(other.m_kind)
    { }

    Delegate(Delegate&& other) noexcept :
        m_holder(std::exchange(other.m_holder, nullptr)), m_kind(other.m_kind)
    { }

    Delegate& operator=(Delegate other) noexcept
    {
        std::swap(m_holder, other.m_holder);
        std::swap(m_kind, other.m_kind);
        return *this;
    }

    ~Delegate() { delete m_holder; }

    bool isEmpty() const { return m_holder == nullptr; }
    int getKind() const { return m_kind; }
    const HolderBase* getHolder() const { return m_holder; }

    void call() const
    {
        if (m_holder) {
            m_holder->call();
        }
    }

    bool operator==(const Delegate& other) const
    {
        if (!m_holder || !other.m_holder) {
            return m_holder == other.m_holder;
        }
        return m_holder->equals(*other.m_holder);
    }

private:
    HolderBase* m_holder = nullptr;
    int m_kind = 0;
};

} // namespace Nerova
