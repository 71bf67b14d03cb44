#include "app/ClassCombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

int NumberTypeAhead::type(const Key& key) {
    if (!last_ || key.at - *last_ > key.interval) {
        typed_ = 0;
    }
    last_ = key.at;
    const int longer = typed_ * 10 + key.digit;
    typed_ = typed_ != 0 && longer <= key.largest ? longer : key.digit;
    if (typed_ < 1 || typed_ > key.largest) {
        typed_ = 0;
    }
    return typed_;
}

int ListPopupStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    return hint == QStyle::SH_ComboBox_Popup ? 0 : QProxyStyle::styleHint(hint, option, widget, returnData);
}

ClassCombo::ClassCombo(QWidget* parent)
    : QComboBox(parent), clock_([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now().time_since_epoch());
      }) {
    // Not a style sheet: one would replace the window's colours in the box with the
    // application's.
    setStyle(&popupStyle_);
}

// The box lets go of its style before the style goes.
ClassCombo::~ClassCombo() { setStyle(nullptr); }

void ClassCombo::showPopup() {
    // Laid out for every item first, then cut to the fixed height, so the list shows
    // as many items as fit and scrolls to the rest.
    setMaxVisibleItems(std::max(1, count()));
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    if (popup == window()) {
        return;
    }
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int listHeight = kOpenHeight - height();
    QRect shown = popup->geometry();
    if (shown.height() <= listHeight) {
        return;
    }
    // Opened above the box when there is no room below it: keep the edge at the box.
    if (shown.top() < mapToGlobal(QPoint(0, 0)).y()) {
        shown.setTop(shown.bottom() + 1 - listHeight);
    } else {
        shown.setHeight(listHeight);
    }
    popup->setGeometry(shown);
    view()->scrollTo(view()->currentIndex());
}

void ClassCombo::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!plain || typed.size() != 1 || !typed[0].isDigit() || typed[0].unicode() > '9') {
        QComboBox::keyPressEvent(event);
        return;
    }
    const int number = typeAhead_.type({typed[0].unicode() - '0', clock_(),
                                        std::chrono::milliseconds(QApplication::keyboardInputInterval()), count()});
    if (number != 0) {
        setCurrentIndex(number - 1);
    }
    event->accept();
}
