/*
 * Builds the type records of four document classes and the six font properties of TextElement, in
 * storage that lives as long as the program. registerDocumentTypes links each record to its base
 * and gives it an accessor for the flag word of its class. Each property gets a setter and a
 * getter on the element's m_font, a change callback and a slot for instance data. The TextElement
 * record has to be defined before the properties, which take it as their owner.
 */
#include <Nerova/Documents/DocumentRegistrations.h>

#include <Nerova/CoreObject.h>
#include <Nerova/Documents/Inline.h>
#include <Nerova/Documents/Paragraph.h>
#include <Nerova/Documents/Run.h>
#include <Nerova/Documents/TextElement.h>
#include <Nerova/PropertyRegistration.h>

namespace Nerova::Documents {

namespace {

// The getClassTypeInfo methods hand out the addresses of these four, so a class is known by the
// same pointer wherever it is asked for.
LoadTimeStorage<TypeInfo> paragraphRecord;
LoadTimeStorage<TypeInfo> runRecord;
LoadTimeStorage<TypeInfo> textElementRecord;
LoadTimeStorage<TypeInfo> inlineRecord;

LoadTimeStorage<TypedProperty<String>> fontFamily;
LoadTimeStorage<TypedProperty<int>> fontSize;
LoadTimeStorage<TypedProperty<int>> fontEdgeSize;
LoadTimeStorage<TypedProperty<bool>> isFontBold;
LoadTimeStorage<TypedProperty<bool>> isFontItalic;
LoadTimeStorage<TypedProperty<bool>> isFontAntiAlias;
// One metadata object for each property, since each carries its own default value.
LoadTimeStorage<PropertyMetadata> fontFamilyMetadata;
LoadTimeStorage<PropertyMetadata> fontSizeMetadata;
LoadTimeStorage<PropertyMetadata> fontEdgeSizeMetadata;
LoadTimeStorage<PropertyMetadata> isFontBoldMetadata;
LoadTimeStorage<PropertyMetadata> isFontItalicMetadata;
LoadTimeStorage<PropertyMetadata> isFontAntiAliasMetadata;

} // namespace

/// The fields the registrations read and write.
struct DocumentAccess {
    // The cast is unchecked: the object must really be a TextElement or derive from it.
    // CoreObject::hasLocalValue tests isKindOf before it calls a flag accessor for this reason.
    static TextElement* element(CoreObject* object) { return static_cast<TextElement*>(object); }
    static FontSettings& font(CoreObject* object) { return element(object)->m_font; }

    // Holds the local flags of the font properties for derived objects too: for a Run,
    // hasLocalValue asks the property's owner, TextElement, and so reads this word and not the one
    // in Run.
    static std::uint32_t* textElementFlags(CoreObject* object) { return &element(object)->m_localFlags; }
    static std::uint32_t* inlineFlags(CoreObject* object)
    {
        return &static_cast<Inline*>(object)->m_inlineLocalFlags;
    }
    static std::uint32_t* runFlags(CoreObject* object) { return &static_cast<Run*>(object)->m_runLocalFlags; }
    static std::uint32_t* paragraphFlags(CoreObject* object)
    {
        return &static_cast<Paragraph*>(object)->m_paragraphLocalFlags;
    }

    template <int Slot>
    static std::shared_ptr<PropertyInstanceData>* instanceData(CoreObject* object)
    {
        // The slot is a template argument, so each property gets a plain function of its own.
        // Slots 0 to 5 are taken below; two properties with one slot would share their instance
        // data, and a new one needs room in the array.
        return &element(object)->m_instanceData[Slot];
    }

    /// Any font property change: the run looks its glyph cache up again at
    /// its next measure. Then whatever callback the metadata holds.
    static void fontChanged(CoreObject* target, PropertyChangedEventArgs* args)
    {
        // Marked before the callback, so the mark stands even if the callback throws.
        Registration::targetAs<TextElement>(target)->markFontDirty();
        Registration::callMetadataCallback<TextElement>(target, args);
    }
};

// These start as null by constant initialization, which comes before any code that runs at load,
// so no later initializer can wipe out a pointer set by the registration.
TypedProperty<String>* TextElement::FontFamilyProperty = nullptr;
TypedProperty<int>* TextElement::FontSizeProperty = nullptr;
TypedProperty<int>* TextElement::FontEdgeSizeProperty = nullptr;
TypedProperty<bool>* TextElement::IsFontBoldProperty = nullptr;
TypedProperty<bool>* TextElement::IsFontItalicProperty = nullptr;
TypedProperty<bool>* TextElement::IsFontAntiAliasProperty = nullptr;

TypeInfo* TextElement::getClassTypeInfo() { return textElementRecord.get(); }
// Each class needs this override: without it an object would answer with its base's record, and
// hasLocalValue would return false for properties owned by the derived class.
TypeInfo* TextElement::getTypeInfo() const { return getClassTypeInfo(); }
TypeInfo* Inline::getClassTypeInfo() { return inlineRecord.get(); }
TypeInfo* Inline::getTypeInfo() const { return getClassTypeInfo(); }
TypeInfo* Run::getClassTypeInfo() { return runRecord.get(); }
TypeInfo* Run::getTypeInfo() const { return getClassTypeInfo(); }
TypeInfo* Paragraph::getClassTypeInfo() { return paragraphRecord.get(); }
TypeInfo* Paragraph::getTypeInfo() const { return getClassTypeInfo(); }

void registerDocumentTypes(LoadTimeRegistry& registry)
{
    using Registration::defineProperty;
    using Registration::defineRecord;
    using A = DocumentAccess;

    // Base links are addresses: "Inline" and "TextElement" are linked to
    // before they are built.
    defineRecord(registry, paragraphRecord, NR_T("Paragraph"), textElementRecord.get(), &A::paragraphFlags);
    defineRecord(registry, runRecord, NR_T("Run"), inlineRecord.get(), &A::runFlags);
    // The call for the base builds the CoreObject record if nothing has asked for it yet, so this
    // does not depend on the order in which source files are initialized.
    TypeInfo* textElement = defineRecord(registry, textElementRecord, NR_T("TextElement"),
        CoreObject::getCoreObjectTypeInfo(), &A::textElementFlags);

    defineProperty<String>(registry, fontFamily, TextElement::FontFamilyProperty, textElement,
        NR_T("FontFamily"),
        {[](CoreObject* o, String v) { A::font(o).name = v; }, [](CoreObject* o) { return A::font(o).name; },
            &A::fontChanged, &A::instanceData<0>},
        fontFamilyMetadata, Variant(String()));
    // The getter reads the field in m_font and not the metadata, so the 20 registered here is not
    // what makes a new element report its size.
    defineProperty<int>(registry, fontSize, TextElement::FontSizeProperty, textElement, NR_T("FontSize"),
        {[](CoreObject* o, int v) { A::font(o).size = v; }, [](CoreObject* o) { return A::font(o).size; },
            &A::fontChanged, &A::instanceData<1>},
        fontSizeMetadata, Variant(20));
    // Registered with the same default as the size; a new element starts
    // without an edge all the same.
    defineProperty<int>(registry, fontEdgeSize, TextElement::FontEdgeSizeProperty, textElement,
        NR_T("FontEdgeSize"),
        {[](CoreObject* o, int v) { A::font(o).edgeSize = v; },
            [](CoreObject* o) { return A::font(o).edgeSize; }, &A::fontChanged, &A::instanceData<2>},
        fontEdgeSizeMetadata, Variant(20));
    defineProperty<bool>(registry, isFontBold, TextElement::IsFontBoldProperty, textElement,
        NR_T("IsFontBold"),
        {[](CoreObject* o, bool v) { A::font(o).bold = v; }, [](CoreObject* o) { return A::font(o).bold; },
            &A::fontChanged, &A::instanceData<3>},
        isFontBoldMetadata, Variant(false));
    defineProperty<bool>(registry, isFontItalic, TextElement::IsFontItalicProperty, textElement,
        NR_T("IsFontItalic"),
        {[](CoreObject* o, bool v) { A::font(o).italic = v; },
            [](CoreObject* o) { return A::font(o).italic; }, &A::fontChanged, &A::instanceData<4>},
        isFontItalicMetadata, Variant(false));
    // The one switch of the three registered as on by default; bold and italic are registered as
    // off.
    defineProperty<bool>(registry, isFontAntiAlias, TextElement::IsFontAntiAliasProperty, textElement,
        NR_T("IsFontAntiAlias"),
        {[](CoreObject* o, bool v) { A::font(o).antiAlias = v; },
            [](CoreObject* o) { return A::font(o).antiAlias; }, &A::fontChanged, &A::instanceData<5>},
        isFontAntiAliasMetadata, Variant(true));

    // Run was linked to this record's address above. The chain from Run through Inline and
    // TextElement to CoreObject is complete only after this call.
    defineRecord(registry, inlineRecord, NR_T("Inline"), textElement, &A::inlineFlags);
}

} // namespace Nerova::Documents
