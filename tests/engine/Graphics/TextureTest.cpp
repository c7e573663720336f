/*
 * Creates textures through a manager on an in-memory device and follows who owns what by reference
 * counts and the device's created and live counts. The fixture builds a fresh device and manager
 * for each test, and Texture::create works with the manager it is handed or, given null, with the
 * current one. That current manager is static state shared by the tests, so it is cleared after
 * each of them.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/Bitmap.h>
#include <Nerova/Graphics/GraphicsManager.h>
#include <Nerova/Graphics/Texture.h>

#include "support/Graphics/MemoryDevice.h"

#include <gtest/gtest.h>

using namespace Nerova;
using Nerova::Testing::MemoryDevice;

namespace {

class TextureTest : public testing::Test {
protected:
    void SetUp() override
    {
        device.reset(new MemoryDevice());
        manager.reset(new GraphicsManager(device.get()));
    }
    // Without this a test could start with the manager of the one before, and the refusal of a
    // null manager could not be tested.
    void TearDown() override { GraphicsManager::setCurrent(nullptr); }

    // Declared first and so released last, after the manager that was built on it.
    RefPtr<MemoryDevice> device;
    RefPtr<GraphicsManager> manager;
};

} // namespace

TEST_F(TextureTest, CreateMakesTheDeviceTextureAndItsBitmap)
{
    struct Case {
        int format;
        int pixelFormat;
        size_t bytes;
    };
    // Bytes are width times height times pixel size: 46 * 10 * 4 = 1840, and 16 bytes a pixel for
    // format 6 make 7360. Format 2 has pixel format 0 and an empty bitmap, yet its device texture
    // is made all the same.
    const Case cases[] = {{1, 3, 46 * 10 * 4}, {3, 5, 46 * 10 * 4}, {6, 7, 46 * 10 * 16}, {2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Texture* texture = Texture::create({46, 10}, c.format, 1, manager.get());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getReferenceCount(), 1);
        EXPECT_EQ(texture->getManager(), manager.get());
        EXPECT_EQ(texture->getFormat(), c.format);

        // Borrowed from the device, so not to be used after texture->release() below.
        const MemoryDevice::MemoryTexture* made = device->getLastTexture();
        ASSERT_EQ(texture->getDeviceTexture(), made);
        EXPECT_EQ(made->getSize().width, 46);
        EXPECT_EQ(made->getSize().height, 10);
        EXPECT_EQ(made->getLevels(), 1);
        EXPECT_EQ(made->getReferenceCount(), 1); // the texture's; the creator's went back

        Bitmap* bitmap = texture->getBitmap();
        EXPECT_EQ(bitmap->getFormat(), c.pixelFormat);
        EXPECT_EQ(bitmap->getWidth(), 46);
        EXPECT_EQ(bitmap->getData().getSize(), c.bytes);
        // getBitmap() lends the bitmap without adding a reference, so the one counted is the
        // texture's.
        EXPECT_EQ(bitmap->getReferenceCount(), 1);

        // Releasing the texture gives back its bitmap and device texture once.
        bitmap->addRef();
        EXPECT_EQ(device->getLiveCount(), 1);
        texture->release();
        EXPECT_EQ(device->getLiveCount(), 0);
        // The extra reference keeps the bitmap readable here; falling from 2 to 1 shows that the
        // texture dropped exactly one.
        EXPECT_EQ(bitmap->getReferenceCount(), 1);
        bitmap->release();
    }
}

TEST_F(TextureTest, WithoutAManagerTheCurrentOneMakesIt)
{
    GraphicsManager::setCurrent(manager.get());
    RefPtr<Texture> texture(Texture::create({2, 2}, 1, 1, nullptr));
    EXPECT_EQ(texture->getManager(), manager.get());
    EXPECT_EQ(device->getCreatedCount(), 1);

    // A manager that goes away stops being the current one.
    RefPtr<MemoryDevice> otherDevice(new MemoryDevice());
    GraphicsManager* other = new GraphicsManager(otherDevice.get());
    GraphicsManager::setCurrent(other);
    // Gives up the reference from new, the manager's last, while the current pointer still names
    // it.
    other->release();
    EXPECT_EQ(GraphicsManager::getCurrent(), nullptr);
}

TEST_F(TextureTest, CreationWithoutAnyManagerOrWithANegativeSizeIsRefused)
{
    // Depends on no current manager being set.
    EXPECT_THROW(Texture::create({2, 2}, 1, 1, nullptr), ArgumentException);
    EXPECT_THROW(Texture::create({-2, 2}, 1, 1, manager.get()), ArgumentException);
    EXPECT_THROW(Texture::create({2, -2}, 1, 1, manager.get()), ArgumentException);
    EXPECT_THROW(Texture::create({2, 2}, 8, 1, manager.get()), ArgumentException);
    // The arguments are checked before the device is asked for anything.
    EXPECT_EQ(device->getCreatedCount(), 0);
    EXPECT_THROW(GraphicsManager(nullptr), ArgumentException);
}

TEST_F(TextureTest, ADeviceThatMakesNoTextureLeavesOnlyTheBitmap)
{
    device->refuseNextTextures(1);
    RefPtr<Texture> texture(Texture::create({4, 4}, 1, 1, manager.get()));
    EXPECT_EQ(texture->getDeviceTexture(), nullptr);
    EXPECT_EQ(texture->getBitmap()->getData().getSize(), 64u);
    // The bitmap exists, but the format cannot be told without a device texture.
    EXPECT_THROW(texture->getFormat(), InvalidOperationException);
}

TEST_F(TextureTest, AFailedBitmapGivesBackTheDeviceTexture)
{
    // Far more memory than the bitmap may take: the device texture made
    // before it must not stay alive.
    EXPECT_THROW(Texture::create({1 << 20, 1 << 20}, 6, 1, manager.get()), Exception);
    // The size asks for 2^40 pixels of 16 bytes, 2^44 bytes in all. One texture created and none
    // alive shows that the device texture came first and was released when the bitmap failed.
    EXPECT_EQ(device->getCreatedCount(), 1);
    EXPECT_EQ(device->getLiveCount(), 0);
}
