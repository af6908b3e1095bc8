// The system image list, drawn from an icon theme made here: a file type's own icon, its generic
// one, and Qt's standard icon where the theme has neither.
#include "platform/shell/Shell.h"

#include "platform/gdi/System.h"
#include "platform/ui/Forms.h"

#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr QRgb kThemeText = 0xFFFF0000;   // red
constexpr QRgb kThemeFolder = 0xFF0000FF; // blue

// Writes a square PNG of one colour whose top-left quarter is transparent.
void WriteIcon(const QString& path, int size, QRgb colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    for (int y = 0; y < size / 2; ++y)
        for (int x = 0; x < size / 2; ++x) image.setPixel(x, y, 0x00000000);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

struct SystemImageListTest : ::testing::Test {
    static inline std::unique_ptr<QTemporaryDir> themes;

    // The theme stands in for the desktop's before anything asks for the list: the shell makes it
    // once. The text type has its own icon (text-plain), folders only the generic one (folder); no
    // icon at all for a file of no known type.
    static void SetUpTestSuite() {
        Application->Initialize();
        themes = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(themes->isValid());
        const QString root = themes->path() + "/vexotest";
        for (const int size : {16, 32}) {
            const QString dir = root + QString("/%1x%1/mimetypes").arg(size);
            ASSERT_TRUE(QDir().mkpath(dir));
            WriteIcon(dir + "/text-plain.png", size, kThemeText);
            WriteIcon(dir + "/folder.png", size, kThemeFolder);
        }
        std::ofstream index((root + "/index.theme").toStdString());
        index << "[Icon Theme]\nName=vexotest\nDirectories=16x16/mimetypes,32x32/mimetypes\n\n"
                 "[16x16/mimetypes]\nSize=16\nType=Fixed\n\n[32x32/mimetypes]\nSize=32\nType=Fixed\n";
        index.close();
        QIcon::setThemeSearchPaths({themes->path()});
        QIcon::setThemeName("vexotest");
    }
    static void TearDownTestSuite() { themes.reset(); }

    // Image Index drawn over white, as a Qt image to read colours from.
    static QImage Drawn(HIMAGELIST list, int index) {
        TBitmap bitmap;
        bitmap.SetSize(list->Width(), list->Height());
        bitmap.Canvas()->Brush()->SetColor(clWhite);
        bitmap.Canvas()->FillRect(TRect(0, 0, list->Width(), list->Height()));
        list->Draw(bitmap.Canvas(), 0, 0, index);
        QImage image(list->Width(), list->Height(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const TColor c = bitmap.Canvas()->Pixels(x, y);
                image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        return image;
    }
};

TEST_F(SystemImageListTest, SmallAndLargeAtTheSystemsIconSizesAndTheSameListEachTime) {
    const struct {
        bool large;
        int cx, cy;
    } cases[] = {{false, SM_CXSMICON, SM_CYSMICON}, {true, SM_CXICON, SM_CYICON}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.large ? "large" : "small");
        HIMAGELIST list = SystemImageList(c.large);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Width(), GetSystemMetrics(c.cx));
        EXPECT_EQ(list->Height(), GetSystemMetrics(c.cy));
        EXPECT_EQ(list->Count(), siSystemImageCount);
        EXPECT_EQ(SystemImageList(c.large), list);
    }
    EXPECT_NE(SystemImageList(false), SystemImageList(true));
}

TEST_F(SystemImageListTest, EachImageComesFromTheThemeOrElseFromTheStandardIcons) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        HIMAGELIST list = SystemImageList(large);
        const int size = list->Width();

        // The type's own icon, its transparent quarter showing the background.
        const QImage text = Drawn(list, siText);
        EXPECT_EQ(text.pixel(size - 1, size - 1), kThemeText);
        EXPECT_EQ(text.pixel(size / 2, 0), kThemeText);
        EXPECT_EQ(text.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(text.pixel(size / 2 - 1, size / 2 - 1), qRgb(255, 255, 255));
        // The generic icon where the type has none of its own.
        EXPECT_EQ(Drawn(list, siFolder).pixel(size - 1, size - 1), kThemeFolder);
        // No icon in the theme: a standard icon, something drawn all the same.
        const QImage file = Drawn(list, siFile);
        bool drawn = false;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                EXPECT_NE(file.pixel(x, y), kThemeText);
                drawn = drawn || file.pixel(x, y) != qRgb(255, 255, 255);
            }
        EXPECT_TRUE(drawn);
    }
}

} // namespace
