// What a property declares besides its accessors: a default value, option
// flags and an optional change callback, a member function of the owning
// class.
#pragma once

#include <Nerova/Base/Memory.h>
#include <Nerova/Variant.h>

#include <cstdint>
#include <memory>

namespace Nerova {

class PropertyChangedEventArgs;

enum class PropertyOptions : std::uint32_t {
    None = 0,
    /// The value follows the parent chain; such properties get a per-object
    /// cache record.
    Inherits = 1,
};

class PropertyMetadata {
public:
    /// Polymorphic holder of a change callback of the owning class.
    class CallbackWrapper {
    public:
        virtual ~CallbackWrapper() = default;
    };

    /// Holds a member function of X called when the property changes on an
    /// X. It only holds it: the property's changed function reads it and
    /// calls it on the target.
    template <typename X>
    class SimpleCallbackWrapper : public CallbackWrapper {
    public:
        using Function = void (X::*)(PropertyChangedEventArgs* args);

        explicit SimpleCallbackWrapper(Function function) : m_function(function) { }
        Function getFunction() const { return m_function; }

    private:
        Function m_function;
    };

    explicit PropertyMetadata(
        const Variant& defaultValue = Variant(), PropertyOptions options = PropertyOptions::None) :
        m_defaultValue(defaultValue),
        m_options(options)
    { }

    template <typename X>
    PropertyMetadata(const Variant& defaultValue, void (X::*callback)(PropertyChangedEventArgs*)) :
        PropertyMetadata(defaultValue, PropertyOptions::None, callback)
    { }

    template <typename X>
    PropertyMetadata(const Variant& defaultValue, PropertyOptions options,
        void (X::*callback)(PropertyChangedEventArgs*)) :
        m_defaultValue(defaultValue),
        m_callback(new (MemoryFlag::Engine) SimpleCallbackWrapper<X>(callback)), m_options(options)
    { }

    PropertyMetadata(const PropertyMetadata&) = delete;
    PropertyMetadata& operator=(const PropertyMetadata&) = delete;

    const Variant& getDefaultValue() const { return m_defaultValue; }
    PropertyOptions getOptions() const { return m_options; }
    bool inherits() const
    {
        return (static_cast<std::uint32_t>(m_options) &
                   static_cast<std::uint32_t>(PropertyOptions::Inherits)) != 0;
    }
    /// The change callback's holder, or null.
    const CallbackWrapper* getCallbackWrapper() const { return m_callback.get(); }

private:
    Variant m_defaultValue;
    std::unique_ptr<CallbackWrapper> m_callback;
    PropertyOptions m_options;
};

} // namespace Nerova
