/*
 * Setting a text block's Text property rebuilds the content of its paragraph, and these tests
 * follow that path through a real documents manager on a memory device. The block reaches the
 * documents manager through its element manager, so one has to be set before the text changes. The
 * tests cover the runs left behind, their reference counts and the refusal when no documents
 * manager can be reached.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Documents/DocumentsManager.h>
#include <Nerova/Documents/Paragraph.h>
#include <Nerova/Documents/Run.h>
#include <Nerova/GUI/IElementManager.h>
#include <Nerova/GUI/TextBlock.h>
#include <Nerova/Graphics/GraphicsManager.h>
#include <Nerova/TypedProperty.h>

#include "support/Graphics/MemoryDevice.h"

#include <gtest/gtest.h>

#include <string>

using namespace Nerova;

namespace {

class ElementManager : public IElementManager {
public:
    explicit ElementManager(Documents::DocumentsManager* documents) : m_documents(documents) { }
    Documents::DocumentsManager* getDocumentsManager() override { return m_documents; }

private:
    Documents::DocumentsManager* m_documents;
};

std::u32string textOf(const Documents::Run* run)
{
    // The length is passed explicitly, and the units are read as 32-bit code points whatever the
    // width of TChar.
    return std::u32string(
        reinterpret_cast<const char32_t*>(run->getText().getUnits()), run->getText().getUnitCount());
}

// Member order matters: each object is built from the one above it, and destruction runs the other
// way.
class TextBlockTest : public testing::Test {
protected:
    RefPtr<Testing::MemoryDevice> device{new Testing::MemoryDevice()};
    RefPtr<GraphicsManager> graphics{new GraphicsManager(device.get())};
    RefPtr<Documents::DocumentsManager> documents{new Documents::DocumentsManager(graphics.get())};
    ElementManager manager{documents.get()};
};

} // namespace

TEST_F(TextBlockTest, EachTextChangeLeavesOneRunOfTheCurrentText)
{
    RefPtr<TextBlock> block(new TextBlock());
    block->setManager(&manager);
    Documents::InlineCollection* inlines = block->getParagraph()->getInlines();
    EXPECT_EQ(inlines->getCount(), 0);

    TextBlock::TextProperty->setTypedValue(block.get(), String(NR_T("first")));
    ASSERT_EQ(inlines->getCount(), 1);
    auto* first = static_cast<Documents::Run*>(inlines->getAt(0));
    EXPECT_EQ(textOf(first), U"first");
    EXPECT_EQ(first->getReferenceCount(), 1); // the paragraph's: the run lives while it is there

    // Takes a second reference, so the run outlives its removal and its count can still be read.
    RefPtr<Documents::Run> kept(first, true);
    TextBlock::TextProperty->setValue(block.get(), Variant(String(NR_T("second \u00e9"))));
    ASSERT_EQ(inlines->getCount(), 1);
    EXPECT_EQ(textOf(static_cast<Documents::Run*>(inlines->getAt(0))), U"second \u00e9");
    EXPECT_EQ(kept->getReferenceCount(), 1); // the paragraph gave its reference back
    EXPECT_EQ(std::basic_string<TChar>(block->getText().getCStr()), NR_T("second \u00e9"));
}

TEST_F(TextBlockTest, WithoutAManagerTheParagraphStaysAsItWas)
{
    RefPtr<TextBlock> block(new TextBlock());
    block->setManager(&manager);
    TextBlock::TextProperty->setTypedValue(block.get(), String(NR_T("kept")));
    block->setManager(nullptr);
    // The throw must leave the old run in place, so the paragraph still reads "kept" afterwards.
    EXPECT_THROW(
        TextBlock::TextProperty->setTypedValue(block.get(), String(NR_T("lost"))), InvalidOperationException);
    ASSERT_EQ(block->getParagraph()->getInlines()->getCount(), 1);
    EXPECT_EQ(textOf(static_cast<Documents::Run*>(block->getParagraph()->getInlines()->getAt(0))), U"kept");

    // A manager that has no documents manager to give is refused in the same way as no manager at
    // all.
    ElementManager noDocuments(nullptr);
    block->setManager(&noDocuments);
    EXPECT_THROW(
        TextBlock::TextProperty->setTypedValue(block.get(), String(NR_T("lost"))), InvalidOperationException);
    EXPECT_EQ(block->getParagraph()->getInlines()->getCount(), 1);
}
