/*
 * Builds the program's fixed-size main window at fixed pixel positions and in its own light
 * palette: a search row with captions, a name edit, a class combo and a query button, then a
 * result list, a three-part status bar, and a busy label and bar that start hidden. The detail
 * view is not built here. detailView loads it from its module on first use, and paintEvent asks
 * for it once the first frame is drawn, announcing that frame with firstPainted. Texts are written
 * as GBK bytes and turned into QString by toQString. Closing the window only emits closed and
 * leaves the rest to whoever listens.
 */
#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>

#include "app/QtText.h"
#include "text/CodePage.h"

namespace {

// The window's own font in bold at the given pixel height; an installed CJK face
// stands in where the named one is missing.
QFont boldFont(int pixelHeight) {
    // Families are tried in the order listed, so a later face is used only where the earlier ones
    // are not installed. A pixel size fixes the text's height in screen pixels, matching the fixed
    // pixel geometry of the controls.
    QFont font;
    font.setFamilies({QStringLiteral(u"微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK")});
    font.setPixelSize(pixelHeight);
    font.setBold(true);
    return font;
}

// Sets the three text roles in every colour group, so label, edit and button text all take the
// colour, and the rest of the palette stays as it was.
void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette colours = widget.palette();
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::Text, colour);
    colours.setColor(QPalette::ButtonText, colour);
    widget.setPalette(colours);
}

// The colours the window was designed in: dark text on light grey controls and a
// white list and edit box. The fixed red and blue texts need a light ground to be
// read, so a dark desktop theme does not reach into the window.
QPalette lightPalette() {
    const QColor window(239, 239, 239);
    const QColor text(0, 0, 0);
    const QColor base(255, 255, 255);
    const QColor disabledText(120, 120, 120);
    // The arguments fill window text, button, light, dark, mid, text, bright text, base and window
    // in that order. Buttons therefore share the window's grey, light edges and bright text are
    // white, and the two greys give the dark and mid shades.
    QPalette colours(text, window, base, QColor(160, 160, 160), QColor(200, 200, 200), text, base, base, window);
    colours.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    colours.setColor(QPalette::Shadow, QColor(105, 105, 105));
    colours.setColor(QPalette::Midlight, QColor(227, 227, 227));
    colours.setColor(QPalette::Highlight, QColor(48, 140, 198));
    colours.setColor(QPalette::HighlightedText, base);
    colours.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    colours.setColor(QPalette::ToolTipText, text);
    colours.setColor(QPalette::PlaceholderText, disabledText);
    colours.setColor(QPalette::Link, QColor(0, 0, 255));
    colours.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
    // Only the disabled group gets the grey text; active and inactive text stays black.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        colours.setColor(QPalette::Disabled, role, disabledText);
    }
    // A disabled edit or list shows the window's grey instead of white.
    colours.setColor(QPalette::Disabled, QPalette::Base, window);
    return colours;
}

// Shared by the two captions and the busy label: bold red text that is never read as rich text, on
// a transparent label that takes no focus, so whatever lies behind it shows through.
void styleCaption(QLabel& label, const Text& text, int pixelHeight) {
    label.setText(toQString(text));
    label.setFont(boldFont(pixelHeight));
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label.setWordWrap(false);
    label.setTextFormat(Qt::PlainText);
    label.setAutoFillBackground(false);
    label.setAttribute(Qt::WA_TranslucentBackground);
    label.setFocusPolicy(Qt::NoFocus);
    setTextColour(label, QColor(255, 0, 0));
}

}  // namespace

MainWindow::MainWindow(QString detailViewModule)
    : QWidget(nullptr),
      searchGroup_(this),
      classCaption_(&searchGroup_),
      nameCaption_(&searchGroup_),
      queryButton_(&searchGroup_),
      classCombo_(&searchGroup_),
      nameEdit_(&searchGroup_),
      statusBar_(this),
      resultList_(this),
      busyLabel_(this),
      busyProgress_(this),
      detailViewModule_(std::move(detailViewModule)) {
    setObjectName("MainWindow");
    // Before the controls take their own colours, which then lie over these.
    setPalette(lightPalette());
    // The title goes through utf8ToGbk and then toQString because the window's texts are held as
    // GBK Text, and every caption below takes the same round trip.
    setWindowTitle(toQString(utf8ToGbk("Orvendi-Halvoran【专用版】")));
    // No maximise button is offered, in keeping with the fixed size set next.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);

    searchGroup_.setObjectName("searchGroup");
    searchGroup_.setTitle({});
    searchGroup_.setGeometry(2, -3, 926, 88);
    searchGroup_.setFocusPolicy(Qt::NoFocus);

    classCaption_.setObjectName("classCaption");
    classCaption_.setGeometry(400, 24, 72, 35);
    styleCaption(classCaption_, utf8ToGbk("类别选择》"), 16);

    nameCaption_.setObjectName("nameCaption");
    nameCaption_.setGeometry(24, 24, 72, 35);
    styleCaption(nameCaption_, utf8ToGbk("商标查询》"), 16);

    queryButton_.setObjectName("queryButton");
    queryButton_.setGeometry(776, 24, 94, 35);
    queryButton_.setText(toQString(utf8ToGbk("查询")));
    queryButton_.setFont(boldFont(16));
    queryButton_.setFocusPolicy(Qt::StrongFocus);
    queryButton_.setAutoDefault(false);

    classCombo_.setObjectName("classCombo");
    classCombo_.setGeometry(480, 24, 254, 35);
    classCombo_.setEditable(false);
    classCombo_.setFont(boldFont(19));
    classCombo_.setFocusPolicy(Qt::StrongFocus);
    setTextColour(classCombo_, QColor(0, 96, 192));

    nameEdit_.setObjectName("nameEdit");
    nameEdit_.setGeometry(112, 24, 270, 35);
    nameEdit_.setFont(boldFont(19));
    // Lifts QLineEdit's default limit of 32767 characters, so a long pasted name is not cut short.
    nameEdit_.setMaxLength(std::numeric_limits<int>::max());
    nameEdit_.setText(toQString(utf8ToGbk("Halvoran")));
    nameEdit_.setFocusPolicy(Qt::StrongFocus);
    {
        // Set on the edit itself, so its text and ground stay black on white whatever colours its
        // group box carries.
        QPalette colours = nameEdit_.palette();
        colours.setColor(QPalette::Text, Qt::black);
        colours.setColor(QPalette::Base, Qt::white);
        nameEdit_.setPalette(colours);
    }

    statusBar_.setObjectName("statusBar");
    statusBar_.setSizeGripEnabled(false);
    statusBar_.setFocusPolicy(Qt::NoFocus);
    // The bar is at least 20 pixels high, or the font's line height plus 6 when that is taller: a
    // 17-pixel line gives 23. It sits flush with the window's bottom edge.
    const int statusHeight = std::max(20, statusBar_.fontMetrics().height() + 6);
    statusBar_.setGeometry(0, kClientHeight - statusHeight, kClientWidth, statusHeight);
    const std::array<Text, 3> statusTexts = {utf8ToGbk("Halvoran独家发布"), Text{},
                                             utf8ToGbk("商标查询及软件作者：halvoran@example.org")};
    // Each part starts where the previous one ends, so kStatusPartEdges holds right edges in
    // rising order. Part 0 spans from 0 to the first edge, part 1 from the first edge to the
    // second, and so on. The middle part starts empty.
    int left = 0;
    for (int part = 0; part < 3; ++part) {
        QLabel& label = statusParts_[part];
        label.setParent(&statusBar_);
        label.setObjectName(QStringLiteral("statusPart%1").arg(part));
        label.setGeometry(left, 0, kStatusPartEdges[part] - left, statusHeight);
        label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label.setTextFormat(Qt::PlainText);
        label.setText(toQString(statusTexts[part]));
        left = kStatusPartEdges[part];
    }

    resultList_.setObjectName("resultList");
    resultList_.setGeometry(0, 80, 928, 264);
    resultList_.setFocusPolicy(Qt::StrongFocus);

    busyLabel_.setObjectName("busyLabel");
    busyLabel_.setGeometry(288, 272, 216, 32);
    styleCaption(busyLabel_, utf8ToGbk("正在查询.....请稍后"), 19);
    busyLabel_.hide();

    busyProgress_.setObjectName("busyProgress");
    busyProgress_.setGeometry(192, 224, 368, 32);
    busyProgress_.setOrientation(Qt::Horizontal);
    busyProgress_.setRange(0, 100);
    busyProgress_.setValue(0);
    busyProgress_.setTextVisible(false);
    busyProgress_.setFocusPolicy(Qt::NoFocus);
    // A style sheet draws the bar from the application's colours, not the window's,
    // so it names the window's own.
    busyProgress_.setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background: %1; }"
                       "QProgressBar::chunk { background: %2; }")
            .arg(palette().color(QPalette::Base).name(), palette().color(QPalette::Highlight).name()));
    busyProgress_.hide();

    // Creation order already stacks them; raising from the bottom up states it.
    for (QWidget* control :
         std::initializer_list<QWidget*>{&searchGroup_, &statusBar_, &resultList_, &busyLabel_, &busyProgress_}) {
        control->raise();
    }
    // Tab moves from the list to the button, then the combo, then the edit; detailView later puts
    // its view between the list and the button.
    QWidget::setTabOrder(&resultList_, &queryButton_);
    QWidget::setTabOrder(&queryButton_, &classCombo_);
    QWidget::setTabOrder(&classCombo_, &nameEdit_);

    // Without a primary screen, the window is left where the system places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(firstPosition(screen->availableGeometry(), QSize(kOuterWidth, kOuterHeight)));
    }
    // A user can type a name at once; typing replaces the one the window starts with.
    nameEdit_.setFocus(Qt::ActiveWindowFocusReason);
    nameEdit_.selectAll();
}

// Places the frame along each axis of the available area: centred when it fits, and kept inside
// the area otherwise. When the frame is larger than the area, its start edge goes to the area's
// start. A 960-wide frame in 1920 pixels from x 0 gives 480. A 2000-wide frame gives min(-40, -80)
// = -80, then max(0, -80) = 0.
QPoint MainWindow::firstPosition(const QRect& available, const QSize& frame) {
    const auto place = [](int start, int room, int size) {
        const int centred = start + (room - size) / 2;
        return std::max(start, std::min(centred, start + room - size));
    };
    return {place(available.x(), available.width(), frame.width()),
            place(available.y(), available.height(), frame.height())};
}

MainWindow::~MainWindow() = default;

DetailView* MainWindow::detailView() {
    // The load is tried only once: after a failure, detailViewTried_ stays set and every later
    // call returns null without trying again, so the warning appears once.
    if (detailViewTried_) return detailView_.get();
    detailViewTried_ = true;
    LoadedDetailView loaded = loadDetailView(detailViewModule_, *this);
    if (!loaded.view) {
        qWarning("The detail view is unavailable, detail pages open in the desktop's browser: %s",
                 qUtf8Printable(loaded.error));
        return nullptr;
    }
    detailView_ = std::move(loaded.view);
    QWidget& view = detailView_->widget();
    view.setObjectName("detailBrowser");
    // The negative left edge puts the view's first 27 pixels outside the window, where they are
    // cut off.
    view.setGeometry(-27, 307, 1020, 304);
    view.setFocusPolicy(Qt::StrongFocus);
    // The view is stacked below the status bar, so the bar stays on top wherever the two overlap.
    view.stackUnder(&statusBar_);
    // Slots the view into the tab chain between the list and the query button.
    QWidget::setTabOrder(&resultList_, &view);
    QWidget::setTabOrder(&view, &queryButton_);
    // A child made after its window is shown stays hidden until shown itself.
    if (isVisible()) view.show();
    emit detailViewCreated();
    return detailView_.get();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // painted_ makes the queued load follow the first paint only; later paints just draw.
    if (painted_) return;
    painted_ = true;
    // Queued, so the first frame reaches the screen before the engine loads.
    QTimer::singleShot(0, this, [this] {
        emit firstPainted();
        detailView();
    });
}

// A part outside the array gives null, so a caller with a bad part number gets no label rather
// than one past the end.
QLabel* MainWindow::statusPart(int part) {
    return part >= 0 && part < static_cast<int>(statusParts_.size()) ? &statusParts_[part] : nullptr;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Accepting lets the window close; the closed signal is what the shell and the program listen
    // to, to stop a running query and quit.
    event->accept();
    emit closed();
}
