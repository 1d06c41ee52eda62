/*
 * Shared helpers for the report dialogs: button and choice-box construction, a frame-over-buttons
 * layout, list filling and warnings. performReport runs a report under a wait cursor and turns a
 * DbError, a ReportError or any other std::exception into one critical message. The cursor is
 * restored before runReport's announcement and before any failure message.
 */
#include "reports/reportui.h"

#include "app/ui.h"
#include "reports/reportsettings.h"
#include "reports/spreadsheet.h"
#include "store/error.h"
#include "store/lists.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <exception>

namespace reports {
namespace {

void showFailure(QWidget* window, const QString& description) {
    app::message(window, description, app::Buttons::Ok, app::Icon::Critical, kErrorTitle);
}

// The run blocks the window; the wait cursor says so, and goes before any message.
class WaitCursor {
public:
    // release restores the cursor at most once, however often it is called. Override cursors
    // stack, so a second restore would pop a cursor this object never set.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    void release() {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

} // namespace

QPushButton* makeReportButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

void layOutFrameAndButtons(QWidget* window, QWidget* frame, QPushButton* print, QPushButton* save) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(frame);
    layout->addLayout(buttons);
}

QComboBox* makeChoiceBox(const QString& objectName, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // A long unit name is cut in the box (whole in its list) rather than widening the window.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Twelve characters is the least width the box keeps for its text.
    box->setMinimumContentsLength(12);
    return box;
}

void fillList(QWidget* window, QComboBox* box, const QString& sql) {
    // The box is cleared before reading, so a failed read leaves it empty. Only DbError is caught
    // here.
    box->clear();
    try {
        QStringList entries = store::readList(sql);
        // A row without a value offers nothing to choose.
        entries.removeAll(QString());
        box->addItems(entries);
        if (box->count() > 0)
            box->setCurrentIndex(0);
    } catch (const store::DbError& e) {
        showFailure(window, e.description());
    }
}

void warn(QWidget* window, const QString& text) {
    app::message(window, text, app::Buttons::Ok, app::Icon::Exclamation, kHintTitle);
}

void performReport(QWidget* window, const ReportParams& params, const QString& selection,
                   ReportPath path) {
    WaitCursor wait;
    // The lambda holds wait by reference and is only called during runReport, while wait is alive.
    const Announce announce = [&](const QString& message) {
        wait.release();
        app::inform(window, message);
    };
    QString failure;
    try {
        runReport(params, selection, path, announce);
    } catch (const store::DbError& e) {
        failure = e.description();
    } catch (const ReportError& e) {
        failure = e.description();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // This release is harmless after the lambda's release: the cursor is restored only once.
    wait.release();
    if (!failure.isEmpty())
        showFailure(window, failure);
}

} // namespace reports
