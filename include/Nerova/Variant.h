// A tagged value: property values, change notifications and the variants of
// the C interface. Getters never convert: asking for another type than the
// one held throws InvalidOperationException. Object and list values hold one
// reference on what they point to.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/String.h>
#include <Nerova/Geometry.h>

#include <cstdint>
#include <type_traits>

namespace Nerova {

class CoreObject;

enum class VariantType : std::int32_t {
    Null = 0,
    Bool = 1,
    Int = 2,
    Float = 3,
    String = 4,
    List = 5,
    Object = 6,
    SizeF = 7,
    Rect = 8,
    ThicknessF = 9,
};

class Variant {
public:
    /// A process-wide Null value.
    static const Variant Null;

    Variant() noexcept;
    Variant(bool value) noexcept;
    Variant(int value) noexcept;
    Variant(float value) noexcept;
    Variant(const String& value);
    /// A list value: takes a reference on the list; null is allowed.
    static Variant fromList(RefObject* list);
    /// An object value: takes a reference; null is allowed.
    Variant(CoreObject* object) noexcept;
    Variant(const SizeF& value) noexcept;
    Variant(const Rect& value) noexcept;
    Variant(const ThicknessF& value) noexcept;
    /// Enumerations are held as their integer value.
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
    Variant(E value) noexcept : Variant(static_cast<int>(value))
    { }
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    ~Variant();

    /// Assignment: releases what this variant held, then takes the other's
    /// value (a reference for objects and lists, the shared text for strings).
    void copy(const Variant& source);
    /// Releases a held object or list and holds `object` (null allowed).
    void setObject(CoreObject* object);

    VariantType getType() const noexcept { return m_type; }

    bool getBool() const;
    int getInt() const;
    float getFloat() const;
    String getString() const;
    /// The stored list or object pointer (may be null); no reference added.
    RefObject* getObject() const;
    SizeF getSizeF() const;
    Rect getRect() const;
    ThicknessF getThicknessF() const;

private:
    void releaseHeld() noexcept;
    void clearPayload() noexcept;
    void requireType(VariantType type, int line) const;

    VariantType m_type;
    union Payload {
        Payload() : words{0, 0} { }
        bool boolValue;
        int intValue;
        float floatValue;
        RefObject* list;
        CoreObject* object;
        SizeF size;
        Rect rect;
        ThicknessF thickness;
        std::uint64_t words[2];
    } m_payload;
    String m_text;
};

} // namespace Nerova
