/*
 * Stores one value of several types as a type tag, a payload and a separate string. A List or
 * Object variant owns one counted reference to what it points at; the other types own none.
 * Changing the value therefore takes the new reference, releases the old one while the tag still
 * names its type, and only then overwrites tag and payload. The typed getters check the tag before
 * they read.
 */
#include <Nerova/Variant.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/CoreObject.h>

namespace Nerova {

const Variant Variant::Null;

Variant::Variant() noexcept : m_type(VariantType::Null) { clearPayload(); }

Variant::Variant(bool value) noexcept : Variant()
{
    m_type = VariantType::Bool;
    m_payload.boolValue = value;
}

Variant::Variant(int value) noexcept : Variant()
{
    m_type = VariantType::Int;
    m_payload.intValue = value;
}

Variant::Variant(float value) noexcept : Variant()
{
    m_type = VariantType::Float;
    m_payload.floatValue = value;
}

Variant::Variant(const String& value) : Variant()
{
    m_type = VariantType::String;
    m_text = value;
}

// A null list is allowed: the variant is then of type List, not Null, and getObject returns null.
Variant Variant::fromList(RefObject* list)
{
    Variant value;
    value.m_type = VariantType::List;
    value.m_payload.list = list;
    if (list) {
        list->addRef();
    }
    return value;
}

// The delegated constructor sets the tag to Null first, because setObject reads the tag to decide
// what to release.
Variant::Variant(CoreObject* object) noexcept : Variant() { setObject(object); }

Variant::Variant(const SizeF& value) noexcept : Variant()
{
    m_type = VariantType::SizeF;
    m_payload.size = value;
}

Variant::Variant(const Rect& value) noexcept : Variant()
{
    m_type = VariantType::Rect;
    m_payload.rect = value;
}

Variant::Variant(const ThicknessF& value) noexcept : Variant()
{
    m_type = VariantType::ThicknessF;
    m_payload.thickness = value;
}

Variant::Variant(const Variant& other) : Variant() { copy(other); }

Variant& Variant::operator=(const Variant& other)
{
    copy(other);
    return *this;
}

Variant::~Variant()
{
    releaseHeld();
    clearPayload();
}

void Variant::copy(const Variant& source)
{
    // Take the new reference before letting go of the old one, so copying a
    // variant onto itself (or onto one holding the same object) never frees
    // the object it is about to hold.
    RefObject* held = nullptr;
    if (source.m_type == VariantType::List) {
        held = source.m_payload.list;
    } else if (source.m_type == VariantType::Object) {
        held = source.m_payload.object;
    }
    if (held) {
        held->addRef();
    }
    // Saved before clearPayload, which would wipe the source too when a variant is copied onto
    // itself.
    Payload payload = source.m_payload;
    VariantType type = source.m_type;
    if (type == VariantType::String) {
        m_text = source.m_text;
    }

    releaseHeld();
    clearPayload();
    m_type = type;
    // The payload is already zero, so Null and String need nothing more; the string was copied
    // above.
    switch (type) {
    case VariantType::Null:
    case VariantType::String:
        break;
    case VariantType::List:
        m_payload.list = payload.list;
        break;
    case VariantType::Object:
        m_payload.object = payload.object;
        break;
    default:
        m_payload = payload;
        break;
    }
}

// The new reference comes first: if this variant holds the object's only reference and is given
// the same object, the count goes 1, 2, 1, where the other order would reach 0 and free it. A null
// object still makes the type Object, not Null.
void Variant::setObject(CoreObject* object)
{
    if (object) {
        object->addRef();
    }
    releaseHeld();
    clearPayload();
    m_type = VariantType::Object;
    m_payload.object = object;
}

// Leaves the tag and pointer as they were, so callers must overwrite or clear them next, or the
// same reference would be released twice.
void Variant::releaseHeld() noexcept
{
    if (m_type == VariantType::List && m_payload.list) {
        m_payload.list->release();
    } else if (m_type == VariantType::Object && m_payload.object) {
        m_payload.object->release();
    }
}

void Variant::clearPayload() noexcept
{
    m_payload.words[0] = 0;
    m_payload.words[1] = 0;
}

// The match is exact, with no conversion: getFloat on an Int variant throws. The line comes from
// the calling getter, so the exception points there and not here.
void Variant::requireType(VariantType type, int line) const
{
    if (m_type != type) {
        InvalidOperationException e;
        e.setSourceLocation(__FILE__, line);
        throw e;
    }
}

bool Variant::getBool() const
{
    requireType(VariantType::Bool, __LINE__);
    return m_payload.boolValue;
}

int Variant::getInt() const
{
    requireType(VariantType::Int, __LINE__);
    return m_payload.intValue;
}

float Variant::getFloat() const
{
    requireType(VariantType::Float, __LINE__);
    return m_payload.floatValue;
}

String Variant::getString() const
{
    requireType(VariantType::String, __LINE__);
    return m_text;
}

// Serves both reference types. The pointer is returned without addRef, so a caller that keeps it
// beyond the variant's life must take its own reference.
RefObject* Variant::getObject() const
{
    if (m_type == VariantType::List) {
        return m_payload.list;
    }
    requireType(VariantType::Object, __LINE__);
    return m_payload.object;
}

SizeF Variant::getSizeF() const
{
    requireType(VariantType::SizeF, __LINE__);
    return m_payload.size;
}

Rect Variant::getRect() const
{
    requireType(VariantType::Rect, __LINE__);
    return m_payload.rect;
}

ThicknessF Variant::getThicknessF() const
{
    requireType(VariantType::ThicknessF, __LINE__);
    return m_payload.thickness;
}

} // namespace Nerova
