/*
 * Checks the document text elements from registration to rendering: the type records and six font
 * properties built at load, the font each element keeps, and the glyph run through which a run of
 * text is measured and drawn. Apart from the registration test, the tests use a fixture that puts
 * a documents manager on top of the graphics font fixture. Setting a font property marks the
 * element's font dirty; the next measure brings the font up to date, taking the parent's values if
 * there is one, and looks up a glyph cache, which a render then relies on. Expected text sizes
 * come from a FreeType oracle opened on the same font.
 */
#include "support/Graphics/FontTestSupport.h"
#include "support/Graphics/MemoryDevice.h"
#include "support/Graphics/RecordingRenderer.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Documents/DocumentsManager.h>
#include <Nerova/Documents/Inline.h>
#include <Nerova/Documents/Paragraph.h>
#include <Nerova/Documents/Run.h>
#include <Nerova/Documents/TextElement.h>
#include <Nerova/Graphics/FontGlyphTextureCache.h>
#include <Nerova/Graphics/GlyphRun.h>
#include <Nerova/Graphics/GraphicsManager.h>
#include <Nerova/Graphics/TextLayoutResult.h>
#include <Nerova/LoadTimeRegistry.h>
#include <Nerova/PropertyMetadata.h>
#include <Nerova/TypeInfo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Nerova;
using namespace Nerova::Documents;
using namespace Nerova::Testing;
using Nerova::Fixtures::FreeTypeOracle;
// Inside a test fixture, plain Run is the fixture's own member function.
using DocRun = Nerova::Documents::Run;

namespace {

// The registered default is what the property's metadata holds, which need not be what a new
// element's font contains: the edge size is registered as 20, but a new element has 0.
struct PropertyCase {
    const char* label;
    Property* property;
    const TChar* name;
    Variant registeredDefault;
};

// The order matters. A row's position is compared with the property's index, with its place in
// TextElement's property list and with its place in the load registry, and the tests pair their
// own value lists with it by position. The list is built on each call, so the static property
// pointers are read while a test runs, after load has filled them.
std::vector<PropertyCase> fontProperties()
{
    return {
        {"FontFamily", TextElement::FontFamilyProperty, NR_T("FontFamily"), Variant(String())},
        {"FontSize", TextElement::FontSizeProperty, NR_T("FontSize"), Variant(20)},
        {"FontEdgeSize", TextElement::FontEdgeSizeProperty, NR_T("FontEdgeSize"), Variant(20)},
        {"IsFontBold", TextElement::IsFontBoldProperty, NR_T("IsFontBold"), Variant(false)},
        {"IsFontItalic", TextElement::IsFontItalicProperty, NR_T("IsFontItalic"), Variant(false)},
        {"IsFontAntiAlias", TextElement::IsFontAntiAliasProperty, NR_T("IsFontAntiAlias"), Variant(true)},
    };
}

// Compares type before value, so Int 1 and Bool true differ. Only the three types the font
// properties use are handled; two variants of another type count as different even when they hold
// the same value, so a property of a new type needs its own case here.
bool sameVariant(const Variant& a, const Variant& b)
{
    if (a.getType() != b.getType()) {
        return false;
    }
    switch (a.getType()) {
    case VariantType::Bool:
        return a.getBool() == b.getBool();
    case VariantType::Int:
        return a.getInt() == b.getInt();
    case VariantType::String:
        return a.getString() == b.getString();
    default:
        return false;
    }
}

class DocumentsTest : public GraphicsFontTest {
protected:
    // The base set-up has to run first, because the documents manager is constructed from the
    // graphics manager it prepares.
    void SetUp() override
    {
        GraphicsFontTest::SetUp();
        m_documents.reset(new DocumentsManager(m_graphics.get()));
    }

    // Sets family and size through the properties, the way a caller would, and leaves the other
    // four font values as the constructor made them. The run comes back with its font still dirty,
    // so the first measure does the lookup.
    RefPtr<DocRun> makeRun(const TChar* text, const TChar* font = sansName(), int size = 16)
    {
        RefPtr<DocRun> run(new DocRun(String(text), m_documents.get()));
        TextElement::FontFamilyProperty->setTypedValue(run.get(), String(font));
        TextElement::FontSizeProperty->setTypedValue(run.get(), size);
        return run;
    }

    // A running total for the graphics manager, not a count since the last call, so a test that
    // measures with two fonts expects 2 at the end.
    int lookups() const { return m_graphics->getGlyphTextureCacheLookupCount(); }

    RefPtr<DocumentsManager> m_documents;
};

} // namespace

TEST(DocumentRegistrations, RecordsAndPropertiesAreBuiltAtLoadInOrder)
{
    TypeInfo* textElement = TextElement::getClassTypeInfo();
    struct RecordCase {
        TypeInfo* record;
        const TChar* name;
        TypeInfo* base;
    };
    // Paragraph derives straight from TextElement, while Run reaches it through Inline. The base
    // pointers are compared by identity, so each class must have exactly one record.
    const RecordCase records[] = {
        {Paragraph::getClassTypeInfo(), NR_T("Paragraph"), textElement},
        {DocRun::getClassTypeInfo(), NR_T("Run"), Inline::getClassTypeInfo()},
        {textElement, NR_T("TextElement"), CoreObject::getCoreObjectTypeInfo()},
        {Inline::getClassTypeInfo(), NR_T("Inline"), textElement},
    };
    for (const RecordCase& r : records) {
        EXPECT_EQ(r.record->getName(), String(r.name));
        EXPECT_EQ(r.record->getBase(), r.base);
        EXPECT_EQ(r.record->getRoutedEvents().getCount(), 0);
        // A record lists only the properties its own class registers, so the derived classes show
        // none although their elements accept all six.
        EXPECT_EQ(r.record->getProperties().getCount(), r.record == textElement ? 6 : 0);
    }
    const auto properties = fontProperties();
    for (size_t i = 0; i < properties.size(); ++i) {
        const PropertyCase& p = properties[i];
        SCOPED_TRACE(p.label);
        ASSERT_NE(p.property, nullptr);
        EXPECT_EQ(p.property->getName(), String(p.name));
        EXPECT_EQ(p.property->getOwner(), textElement);
        EXPECT_EQ(p.property->getIndex(), static_cast<int>(i));
        EXPECT_EQ(textElement->getProperties()[static_cast<int>(i)], p.property);
        // Reads the default from the metadata alone; no element is involved.
        EXPECT_TRUE(sameVariant(p.property->getMetadata()->getDefaultValue(), p.registeredDefault));
        EXPECT_EQ(p.property->getMetadata()->getOptions(), PropertyOptions::None);
        EXPECT_EQ(p.property->getMetadata()->getCallbackWrapper(), nullptr);
    }
    // Built last by the load routine, in this order: three records, the six
    // properties each with its metadata, then the "Inline" record.
    const LoadTimeRegistry& loaded = LoadTimeRegistry::getLoaded();
    // Three records, six pairs of property and metadata, and the final record make 3 + 12 + 1 = 16
    // entries.
    const int documentEntries = 3 + 6 * 2 + 1;
    ASSERT_GE(loaded.getCount(), documentEntries);
    // Counts back from the end, so entries registered earlier by other code do not shift the
    // check. With 100 entries in the registry, the block runs from 84 to 99.
    const int first = loaded.getCount() - documentEntries;
    EXPECT_EQ(loaded.getEntry(first).object, Paragraph::getClassTypeInfo());
    EXPECT_EQ(loaded.getEntry(first + 1).object, DocRun::getClassTypeInfo());
    EXPECT_EQ(loaded.getEntry(first + 2).object, textElement);
    for (int i = 0; i < 6; ++i) {
        // Property i sits at offset 3 + 2i with its metadata right after it: property 2 is at
        // offset 7 and its metadata at 8. The last pair takes 13 and 14, which leaves 15 for the
        // closing record.
        EXPECT_EQ(loaded.getEntry(first + 3 + 2 * i).kind, LoadTimeKind::Property);
        EXPECT_EQ(loaded.getEntry(first + 3 + 2 * i).object, properties[i].property);
        EXPECT_EQ(loaded.getEntry(first + 4 + 2 * i).kind, LoadTimeKind::Metadata);
    }
    // Run's record comes 14 entries before that of its base class, yet the loop above finds the
    // two linked, so a record's base pointer must not depend on the base having been registered
    // first.
    EXPECT_EQ(loaded.getEntry(first + documentEntries - 1).object, Inline::getClassTypeInfo());
}

TEST_F(DocumentsTest, ANewElementHasTheDefaultFontWithoutAnEdgeAndMeasuresNothing)
{
    RefPtr<TextElement> element(new TextElement(m_documents.get()));
    RefPtr<Inline> inlineElement(new Inline(m_documents.get()));
    RefPtr<DocRun> run(new DocRun(String(NR_T("x")), m_documents.get()));
    RecordingRenderer renderer;
    // The casts give the braced list one element type; without them its type could not be deduced
    // from the mixed pointers.
    for (TextElement* e : {element.get(), static_cast<TextElement*>(inlineElement.get()),
             static_cast<TextElement*>(run.get())}) {
        const FontSettings& font = e->getFontSettings();
        EXPECT_TRUE(font.name.isEmpty());
        EXPECT_EQ(font.size, 20);
        // Zero, not the registered 20: a new element's font is not filled from the property
        // metadata.
        EXPECT_EQ(font.edgeSize, 0);
        EXPECT_FALSE(font.bold);
        EXPECT_FALSE(font.italic);
        EXPECT_TRUE(font.antiAlias);
        // Dirty from the start, so the first measure cannot skip the font update.
        EXPECT_TRUE(e->isFontDirty());
        EXPECT_EQ(e->getParentElement(), nullptr);
        EXPECT_EQ(e->getDocumentsManager(), m_documents.get());
    }
    EXPECT_EQ(element->getTypeInfo(), TextElement::getClassTypeInfo());
    EXPECT_EQ(inlineElement->getTypeInfo(), Inline::getClassTypeInfo());
    EXPECT_EQ(run->getTypeInfo(), DocRun::getClassTypeInfo());
    // The run is left out here because measuring it would look up a glyph cache and break the zero
    // count below.
    for (TextElement* e : {element.get(), static_cast<TextElement*>(inlineElement.get())}) {
        EXPECT_EQ(wh(e->measure()), std::make_pair(0, 0));
        e->render(&renderer);
    }
    EXPECT_TRUE(renderer.calls.empty());
    EXPECT_EQ(lookups(), 0);
}

TEST_F(DocumentsTest, PropertiesWriteAndReadTheElementsFont)
{
    RefPtr<DocRun> run(new DocRun(String(NR_T("x")), m_documents.get()));
    // Clears the dirty flag a new run starts with; otherwise the first check inside the loop would
    // pass without any property change.
    run->updateFontData();
    EXPECT_FALSE(run->isFontDirty());
    // In the order of fontProperties(). Each value differs from what a new element has, so a set
    // that stored nothing would show.
    const Variant values[] = {Variant(String(NR_T("Serif"))), Variant(31), Variant(3), Variant(true),
        Variant(true), Variant(false)};
    const auto properties = fontProperties();
    for (size_t i = 0; i < properties.size(); ++i) {
        SCOPED_TRACE(properties[i].label);
        properties[i].property->setValue(run.get(), values[i]);
        EXPECT_TRUE(sameVariant(properties[i].property->getValue(run.get()), values[i]));
        // Every font property change reaches the run's next measure.
        EXPECT_TRUE(run->isFontDirty());
        // Cleans the font again, so the next property has to mark it by itself.
        run->updateFontData();
    }
    const FontSettings& font = run->getFontSettings();
    EXPECT_EQ(font.name, String(NR_T("Serif")));
    EXPECT_EQ(font.size, 31);
    EXPECT_EQ(font.edgeSize, 3);
    EXPECT_TRUE(font.bold);
    EXPECT_TRUE(font.italic);
    EXPECT_FALSE(font.antiAlias);
}

TEST_F(DocumentsTest, AFontChangeRaisedOnAnObjectThatIsNoTextElementIsRefused)
{
    RefPtr<CoreObject> plain(new CoreObject());
    for (const auto& p : fontProperties()) {
        SCOPED_TRACE(p.label);
        // Raises the change directly, without setting a value first. The variants are empty, so
        // the refusal can only come from the kind of object.
        EXPECT_THROW(
            plain->raisePropertyChanged(p.property, Variant(), Variant()), InvalidOperationException);
    }
    // A text element takes it, and its font is to be brought up to date.
    RefPtr<DocRun> run(new DocRun(String(NR_T("x")), m_documents.get()));
    // Starts from a clean font, so the flag checked below comes from the raised change. No value
    // is stored here; the notification alone is enough to mark the run.
    run->updateFontData();
    run->raisePropertyChanged(TextElement::FontSizeProperty, Variant(12), Variant(20));
    EXPECT_TRUE(run->isFontDirty());
}

TEST_F(DocumentsTest, AChildTakesAllSixFontPropertiesFromItsParent)
{
    // All six parent values differ from the child's, so a property missed while inheriting would
    // leave the child's own value visible.
    RefPtr<Paragraph> parent(new Paragraph(m_documents.get()));
    TextElement::FontFamilyProperty->setTypedValue(parent.get(), String(monoName()));
    TextElement::FontSizeProperty->setTypedValue(parent.get(), 12);
    TextElement::FontEdgeSizeProperty->setTypedValue(parent.get(), 2);
    TextElement::IsFontBoldProperty->setTypedValue(parent.get(), true);
    TextElement::IsFontItalicProperty->setTypedValue(parent.get(), true);
    TextElement::IsFontAntiAliasProperty->setTypedValue(parent.get(), false);
    RefPtr<DocRun> child = makeRun(NR_T("AV"), sansName(), 30);
    // The child set its own family and size, and the parent's still win: 30 becomes 12. The parent
    // has to be in place before updateFontData, which is what copies the values.
    child->setParentElement(parent.get());
    child->updateFontData();
    const FontSettings& font = child->getFontSettings();
    EXPECT_EQ(font.name, String(monoName()));
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(font.edgeSize, 2);
    EXPECT_TRUE(font.bold);
    EXPECT_TRUE(font.italic);
    EXPECT_FALSE(font.antiAlias);
    EXPECT_FALSE(child->isFontDirty());
    // The parent's values were taken as stored; the parent was not updated.
    EXPECT_TRUE(parent->isFontDirty());
    // And the child measures with them.
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sansMono(), 12);
    // The oracle knows only the font file and size 12, so this also fixes that an edge of 2 does
    // not add to the line height.
    EXPECT_EQ(child->measure().height, oracle.lineHeight());
    EXPECT_EQ(child->getGlyphRun()->getGlyphTextureCache()->getFont()->getEdgeSize(), 2);
}

TEST_F(DocumentsTest, ARunConvertsItsTextOnce)
{
    RefPtr<DocRun> run(new DocRun(String(NR_T("A\nb")), m_documents.get()));
    // The line break is kept as a unit of its own; it is the layout that later turns it into a new
    // line.
    ASSERT_EQ(run->getText().getUnitCount(), 3u);
    EXPECT_EQ(run->getText().getUnits()[0], U'A');
    EXPECT_EQ(run->getText().getUnits()[1], U'\n');
    // A character outside the basic plane is one unit.
    String wide;
    // The four bytes are the UTF-8 form of 0x1D400, so the string converts to three units: x, that
    // character and y.
    wide.assignFromNarrow("x\xF0\x9D\x90\x80y");
    RefPtr<DocRun> astral(new DocRun(wide, m_documents.get()));
    ASSERT_EQ(astral->getText().getUnitCount(), 3u);
    EXPECT_EQ(astral->getText().getUnits()[1], 0x1D400u);
    EXPECT_TRUE(run->getGlyphRun());
    // The glyph run exists as soon as the run does, but it has no cache until a measure succeeds.
    // The count of 1 below is the run's own reference.
    EXPECT_EQ(run->getGlyphRun()->getGlyphTextureCache(), nullptr);
    EXPECT_EQ(run->getGlyphRun()->getReferenceCount(), 1);
}

TEST_F(DocumentsTest, ARunMeasuresThroughOneGlyphCacheLookupAndRenders)
{
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), 16);
    RefPtr<DocRun> run = makeRun(NR_T("AV\nTo"));
    for (int i = 0; i < 2; ++i) {
        // Two lines: the width is that of the wider one and the height is twice the line height.
        // The second pass must give the same size without another lookup, because the font is
        // clean by then.
        EXPECT_EQ(wh(run->measure()),
            std::make_pair(
                std::max(oracle.textWidth(U"AV"), oracle.textWidth(U"To")), 2 * oracle.lineHeight()));
    }
    EXPECT_EQ(lookups(), 1);
    const TextLayoutResult* layout = run->getGlyphRun()->getLayoutResult();
    // Five units give four glyphs, since the line break has none. Glyph 1 is therefore the V of
    // the first line.
    ASSERT_EQ(layout->glyphs.getCount(), 4);
    const auto av = oracle.placeLine(U"AV", {});
    EXPECT_EQ(layout->glyphs[1].glyphPosition, (Point{av[1].x, av[1].y}));
    // A second run of the same font shares the cache.
    RefPtr<DocRun> other = makeRun(NR_T("x"));
    other->measure();
    EXPECT_EQ(other->getGlyphRun()->getGlyphTextureCache(), run->getGlyphRun()->getGlyphTextureCache());
    // One reference for each of the two runs, so whatever the graphics manager keeps to find the
    // cache again does not count as a reference.
    EXPECT_EQ(run->getGlyphRun()->getGlyphTextureCache()->getReferenceCount(), 2);

    RecordingRenderer renderer;
    run->render(&renderer);
    run->render(&renderer);
    ASSERT_EQ(renderer.calls.size(), 2u);
    EXPECT_EQ(renderer.calls[0].glyphRun, run->getGlyphRun());
    EXPECT_EQ(*renderer.calls[0].position, (Point{0, 0}));
    EXPECT_EQ(renderer.calls[1].position, renderer.calls[0].position);
}

TEST_F(DocumentsTest, AFontChangeAfterMeasuringReachesTheRun)
{
    RefPtr<DocRun> run = makeRun(NR_T("AV"));
    run->measure();
    Internal::FontGlyphTextureCache* first = run->getGlyphRun()->getGlyphTextureCache();
    // The size goes from 16 to 20 after the glyph run already has a cache, so the next measure has
    // to replace that cache and not just lay out again.
    TextElement::FontSizeProperty->setTypedValue(run.get(), 20);
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), 20);
    EXPECT_EQ(wh(run->measure()), std::make_pair(oracle.textWidth(U"AV"), oracle.lineHeight()));
    // One lookup for each font the run was measured with.
    EXPECT_EQ(lookups(), 2);
    EXPECT_NE(run->getGlyphRun()->getGlyphTextureCache(), first);
}

TEST_F(DocumentsTest, AFailedLookupIsTriedAgainAtTheNextMeasure)
{
    RefPtr<DocRun> run = makeRun(NR_T("AV"), NR_T("/nonexistent/font.ttf"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(run->measure(), InvalidOperationException);
        // The flag must survive the failure. If it were cleared before the lookup succeeded, the
        // second measure would skip the lookup and go on without a cache.
        EXPECT_TRUE(run->isFontDirty());
        EXPECT_EQ(run->getGlyphRun()->getGlyphTextureCache(), nullptr);
    }
    // Only the family is replaced; size 16 from makeRun still applies, and the run recovers
    // without being rebuilt.
    TextElement::FontFamilyProperty->setTypedValue(run.get(), String(sansName()));
    EXPECT_EQ(run->measure().width, FreeTypeOracle(Fixtures::DejaVuFonts::sans(), 16).textWidth(U"AV"));
}

TEST_F(DocumentsTest, AParagraphHoldsItsInlines)
{
    RefPtr<Paragraph> paragraph(new Paragraph(m_documents.get()));
    EXPECT_EQ(paragraph->getTypeInfo(), Paragraph::getClassTypeInfo());
    // Raw pointers, because the test counts references by hand: each object starts with one, which
    // belongs to the test.
    auto* run = new DocRun(String(NR_T("x")), m_documents.get());
    auto* second = new DocRun(String(NR_T("y")), m_documents.get());
    paragraph->getInlines()->insert(0, run);
    paragraph->getInlines()->insert(paragraph->getInlines()->getCount(), second);
    // release returns the count that is left, here the list's reference, so from now on the list
    // alone keeps both runs alive.
    EXPECT_EQ(run->release(), 1);
    EXPECT_EQ(second->release(), 1);
    EXPECT_EQ(paragraph->getInlines()->getAt(1), second);
    // Keeps the second run alive through clear, so its count can still be read afterwards. The
    // first run has no other holder and goes with the list's reference.
    second->addRef();
    paragraph->getInlines()->clear();
    EXPECT_EQ(paragraph->getInlines()->getCount(), 0);
    EXPECT_EQ(second->getReferenceCount(), 1);
    paragraph->getInlines()->add(second);
    second->release();
    // The list still holds the last reference to the second run here, so this covers a paragraph
    // that is destroyed without being cleared first.
    paragraph.reset();
}
