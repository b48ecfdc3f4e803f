// The main window's look: bundle icons and their cache, the button painters and the canvas.

#include "Look/KeltoAppIcon.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelDesktop/Executor.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QHoverEvent>
#include <QImageWriter>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::TempDir;

// Builds bundles in a temporary folder and real Qt widgets, then checks icon lookup, drawing,
// caching, hover state, accessible names and painted pixels. The property list made here is what
// the bundle lookup reads to find an icon name. The icon caches get their executor from the test,
// so drawing either runs inline or waits for `runAll()`; a fresh drawing still reaches its
// receiver through Qt's event loop, hence the waits before images are checked. Tests that change
// the static accessibility flags hold a guard that switches them off again.
std::string infoPlist(const std::string& iconFile) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.editor</string>"
           "<key>CFBundleIconFile</key><string>" +
           iconFile + "</string></dict></plist>";
}

TEST(KeltoAppIconTests, IconFileNameMustBeOneComponent) {
    TempDir home;
    // A name without an extension gains `.icns`, one with an extension keeps it, and a name with a
    // slash or `..` gives no file. No icon file is written here, so the expected paths also show
    // that the lookup does not need the icon to exist.
    const struct {
        std::string name;
        std::optional<std::string> file;
    } cases[] = {
        {"AppIcon", "Contents/Resources/AppIcon.icns"},
        {"AppIcon.icns", "Contents/Resources/AppIcon.icns"},
        {"Icon.png", "Contents/Resources/Icon.png"},
        {"../../../etc/icon.icns", std::nullopt},
        {"Sub/Icon", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
    };
    // Gives each case its own bundle, `App0.app` to `App6.app`, so no case reads the property list
    // of another.
    int index = 0;
    for (const auto& c : cases) {
        const std::string bundle = home.mkdir("App" + std::to_string(index++) + ".app");
        // `write` takes a path relative to the temporary folder, so the folder and its slash are
        // cut off: with a folder `/tmp/x` (6 characters), `substr(7)` turns `/tmp/x/App0.app` into
        // `App0.app`.
        home.write(bundle.substr(home.path().size() + 1) + "/Contents/Info.plist", infoPlist(c.name));
        const auto file = keltoBundleIconFile(Url::file(bundle));
        if (c.file) {
            ASSERT_TRUE(file) << c.name;
            EXPECT_EQ(file->path(), bundle + "/" + *c.file);
        } else {
            EXPECT_FALSE(file) << c.name;
        }
    }
    EXPECT_FALSE(keltoBundleIconFile(Url::file(home / "Missing.app")));
}

TEST(KeltoAppIconTests, DrawsTheBundlesOwnIconElseTheGenericOne) {
    TempDir home;
    home.write("Editor.app/Contents/Info.plist", infoPlist("AppIcon"));
    QImage red(128, 128, QImage::Format_ARGB32);
    red.fill(QColor(200, 10, 10));
    const QString icns = QString::fromStdString(home / "Editor.app/Contents/Resources/AppIcon.icns");
    home.mkdir("Editor.app/Contents/Resources");
    // The test has to write a real `icns` file itself. Without that image plugin the whole rest is
    // skipped, the damaged and missing icon checks included.
    if (!QImageWriter::supportedImageFormats().contains("icns")) {
        GTEST_SKIP() << "no icns writer";
    }
    ASSERT_TRUE(red.save(icns, "icns"));
    const QImage image = keltoDrawBundleIcon(Url::file(home / "Editor.app"));
    // 96 pixels at a ratio of 2.0 make an icon of 48 by 48 logical pixels; the 128 pixel source
    // was scaled down.
    EXPECT_EQ(image.size(), QSize(96, 96));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    // The middle pixel lies far from any edge that scaling could blend, and `rgb()` leaves alpha
    // out of the comparison.
    EXPECT_EQ(image.pixelColor(48, 48).rgb(), QColor(200, 10, 10).rgb());

    // A damaged icon file and a bundle without one draw nothing; the cache shows the generic icon.
    home.write("Editor.app/Contents/Resources/AppIcon.icns", "not an icon");
    EXPECT_TRUE(keltoDrawBundleIcon(Url::file(home / "Editor.app")).isNull());
    EXPECT_TRUE(keltoDrawBundleIcon(Url::file(home / "Nothing.app")).isNull());
    KeltoIconCache cache(std::make_shared<InlineExecutor>());
    QObject receiver;
    QImage delivered;
    cache.icon(Url::file(home / "Nothing.app"), &receiver,
               [&delivered](const QImage& icon) { delivered = icon; });
    // The bundle has no icon to draw, so a delivered image that is not null can only be the
    // generic one put in its place.
    ASSERT_TRUE(testing::waitUntil([&] { return !delivered.isNull(); }));
    EXPECT_EQ(delivered.size(), QSize(96, 96));
}

TEST(KeltoAppIconTests, ViewsOfOneBundleShareOneDrawing) {
    auto executor = std::make_shared<ManualExecutor>();
    // Counts runs of the drawing function, which ignores its URL; the bundles named below need not
    // exist on disk.
    int draws = 0;
    KeltoIconCache cache(executor, [&draws](const Url&) {
        ++draws;
        QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::blue);
        return image;
    });
    const Url bundle = Url::file("/Applications/Editor.app");
    // Declared after the cache, so the window and its child icons are destroyed first, while the
    // cache pointer they hold is still valid.
    QWidget window;
    auto* first = new KeltoAppIcon(bundle, 24, &window, &cache);
    auto* second = new KeltoAppIcon(bundle, 36, &window, &cache);
    window.show();
    EXPECT_FALSE(first->hasImage()); // the placeholder until the drawing is back
    // Two views of different sizes, 24 and 36, asked for the same bundle, yet one job waits: the
    // size is not part of what is shared.
    EXPECT_EQ(executor->waiting(), 1u);
    executor->runAll();
    ASSERT_TRUE(testing::waitUntil([&] { return first->hasImage() && second->hasImage(); }));
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(cache.count(), 1u);

    auto* third = new KeltoAppIcon(bundle, 24, &window, &cache);
    // Qt does not show a child added to a window that is already visible, so this one needs its
    // own call.
    third->show();
    EXPECT_TRUE(third->hasImage()); // from the cache at once
    EXPECT_EQ(executor->waiting(), 0u);

    // A view moved to another bundle drops a late drawing of the one it showed before.
    third->setUrl(Url::file("/Applications/Player.app"));
    // The URL changes before any job has run, so the drawing for Player finishes when the view
    // already wants Mail.
    third->setUrl(Url::file("/Applications/Mail.app"));
    executor->runAll();
    ASSERT_TRUE(testing::waitUntil([&] { return third->hasImage(); }));
    EXPECT_EQ(third->url(), Url::file("/Applications/Mail.app"));
    // One drawing for Editor, one for Player and one for Mail: the outdated job still runs, only
    // its result is not used by the view.
    EXPECT_EQ(draws, 3);
}

TEST(KeltoAppIconTests, CacheHoldsAtMost128Icons) {
    KeltoIconCache cache(std::make_shared<InlineExecutor>(), [](const Url&) {
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::green);
        return image;
    });
    QObject receiver;
    // 140 different bundles are 12 more than the limit, so the count below holds only if icons
    // beyond 128 are not kept.
    for (int index = 0; index < 140; ++index) {
        cache.icon(Url::file("/Applications/App" + std::to_string(index) + ".app"), &receiver,
                   [](const QImage&) {});
    }
    // The drawings ran inline, but their results are delivered as posted events; these must be
    // handled before the count is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(cache.count(), 128u);
}

// Switches both flags off at the end of a test, also when a failed `ASSERT_` leaves it early.
// Otherwise a reduced setting would carry over into later tests. It sets false rather than the
// earlier values.
struct MotionGuard {
    ~MotionGuard() {
        KeltoAccessibility::setReduceMotion(false);
        KeltoAccessibility::setReduceTransparency(false);
    }
};

TEST(KeltoButtonStyleTests, OpacityOfTheActionButton) {
    QPushButton button(QStringLiteral("Move to Trash"));
    KeltoActionStyle* style = KeltoActionStyle::apply(&button, "trash");
    EXPECT_EQ(style->opacity(), 1.0);
    button.setDown(true);
    EXPECT_EQ(style->opacity(), 0.8);
    button.setEnabled(false);
    EXPECT_EQ(style->opacity(), 0.35); // disabled wins over pressed
    EXPECT_EQ(button.height(), 44);
    const int narrow = button.minimumWidth();
    button.setText(QStringLiteral("Move 120 to Trash"));
    // Called after the text change so that the longer title is measured; the minimum width must
    // then exceed the one noted before.
    style->fit();
    EXPECT_GT(button.minimumWidth(), narrow);

    QToolButton tool;
    KeltoToolStyle* toolStyle = KeltoToolStyle::apply(&tool, false, "info.circle");
    EXPECT_EQ(toolStyle->opacity(), 1.0);
    tool.setEnabled(false);
    // The tool style fades less than the action style when disabled: 0.42 against 0.35.
    EXPECT_EQ(toolStyle->opacity(), 0.42);
    EXPECT_GE(tool.minimumWidth(), 34);
    EXPECT_GE(tool.minimumHeight(), 34);
}

TEST(KeltoButtonStyleTests, HoverAnimatesUnlessMotionIsReduced) {
    MotionGuard guard;
    for (bool reduce : {true, false}) {
        KeltoAccessibility::setReduceMotion(reduce);
        // New buttons in each pass, so no hover progress is left over from the pass before.
        QToolButton tool;
        QPushButton card;
        KeltoButtonPainter* painters[] = {KeltoToolStyle::apply(&tool), KeltoCardStyle::apply(&card)};
        for (KeltoButtonPainter* painter : painters) {
            // Sent straight to the button that the painter is attached to, so neither a real
            // pointer nor a visible window is needed.
            QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
            QCoreApplication::sendEvent(painter->parent(), &enter);
            EXPECT_TRUE(painter->hovered());
            if (reduce) {
                EXPECT_EQ(painter->hoverProgress(), 1.0);
            } else {
                // Read right after the event, before the event loop has run the animation to its
                // end; the next line then gives it up to 2000 ms.
                EXPECT_LT(painter->hoverProgress(), 1.0);
                EXPECT_TRUE(testing::waitUntil([painter] { return painter->hoverProgress() == 1.0; }, 2000));
            }
            QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(5, 5));
            QCoreApplication::sendEvent(painter->parent(), &leave);
            // Only the state is checked, since it changes at once while the fade back may still be
            // running.
            EXPECT_FALSE(painter->hovered());
        }
    }
}

TEST(KeltoButtonStyleTests, PaintedButtonsAreReachedByTabAndNamedByTheirHelpWithoutATitle) {
    QToolButton info;
    // Set before the style is applied, to show that the style itself makes the button reachable by
    // Tab.
    info.setFocusPolicy(Qt::NoFocus);
    KeltoToolStyle::apply(&info, false, "info.circle");
    EXPECT_EQ(info.focusPolicy(), Qt::TabFocus);
    info.setToolTip(QStringLiteral("Details and location"));
    EXPECT_EQ(info.accessibleName(), QStringLiteral("Details and location"));
    // A name given after the style (the control's own label) stays, whatever the tooltip does later.
    info.setAccessibleName(QStringLiteral("Details for Cache, com.example.editor"));
    info.setToolTip(QStringLiteral("Details"));
    EXPECT_EQ(info.accessibleName(), QStringLiteral("Details for Cache, com.example.editor"));

    QToolButton refresh;
    KeltoToolStyle::apply(&refresh, false, "arrow.clockwise");
    refresh.setToolTip(QStringLiteral("Refresh applications"));
    // Queried once and used for all later checks, so changes of tooltip and title must show
    // through the same interface object.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&refresh);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Refresh applications"));
    refresh.setToolTip(QStringLiteral("Reload"));
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Reload"));
    // Once it has a title, the title names it (from its next paint on).
    refresh.setText(QStringLiteral("Refresh"));
    refresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&refresh));
    // `repaint()` paints before it returns, but only on a visible widget, hence the wait for
    // exposure above.
    refresh.repaint();
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Refresh"));

    QPushButton trash(QStringLiteral("Move to Trash"));
    KeltoActionStyle::apply(&trash, "trash");
    // This button had a title from the start, so the tooltip must not become its name.
    trash.setToolTip(QStringLiteral("Moves the checked items"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&trash)->text(QAccessible::Name),
              QStringLiteral("Move to Trash"));
}

TEST(KeltoCanvasTests, GlowOnlyWithoutReducedTransparency) {
    MotionGuard guard;
    QWidget widget;
    widget.resize(200, 200);
    // Paints into an image of its own, so the widget is never shown; it only supplies size and
    // palette.
    auto paint = [&widget] {
        QImage image(200, 200, QImage::Format_ARGB32);
        QPainter painter(&image);
        keltoPaintCanvas(painter, image.rect(), widget);
        return image;
    };
    for (bool reduce : {false, true}) {
        KeltoAccessibility::setReduceTransparency(reduce);
        const QColor canvas = KeltoPalette::canvas().resolve(&widget);
        // One comparison covers both passes: the corner must equal the plain canvas colour when
        // transparency is reduced and must differ from it when the glow is drawn.
        EXPECT_EQ(paint().pixelColor(0, 0).rgb() == canvas.rgb(), reduce);
    }
    // The kept glow follows a change of appearance.
    KeltoAccessibility::setReduceTransparency(false);
    const QImage light = paint();
    widget.setPalette(darkPalette());
    const QImage dark = paint();
    const QColor darkCanvas = KeltoPalette::canvas().resolve(Appearance::dark);
    // Fails if the glow kept from the light pass were drawn again after the palette changed.
    EXPECT_LT(dark.pixelColor(0, 0).lightness(), light.pixelColor(0, 0).lightness());
    // The opposite corner may differ from the plain dark canvas by at most 8 levels of red, so the
    // glow has nearly faded out there.
    EXPECT_NEAR(dark.pixelColor(199, 199).red(), darkCanvas.red(), 8);
}

} // namespace
} // namespace ostrel
