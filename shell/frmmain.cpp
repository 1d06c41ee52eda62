/*
 * Builds the main window from the shell's menu and toolbar tables and sends every menu item,
 * toolbar button and drop-down entry to run. Menu paths report a std::exception in a message box;
 * toolbar paths drop any exception. buttonKeys_ and entryKeys_ turn toolbar keys into commands,
 * while actions_ and buttons_ map commands back to widgets so that disableCommand can grey out
 * every control of a command whose window cannot be created. The status bar shows the current user
 * and a clock that ticks once a second, the geometry comes from saved settings in twips, and
 * closing the window asks for confirmation.
 */
#include "shell/frmmain.h"

#include "app/app.h"
#include "app/datafolder.h"
#include "app/ui.h"
#include "shell/backup/backupcommands.h"
#include "shell/placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <exception>

namespace shell {
namespace {

const QString kCaption = QStringLiteral("Vellora");
const QString kUserPanel = QStringLiteral("当前用户是:");
const QString kExitQuestion = QStringLiteral("你要退出程序吗？");
const QString kExitTitle = QStringLiteral("提示");
const QString kManualMissing = QStringLiteral("找不到使用手册：\n%1");
const QString kNoBrowser =
    QStringLiteral("没有能打开使用手册的浏览器。请安装一个网页浏览器，或者自己打开这个文件：\n%1");
const QString kSettingsSection = QStringLiteral("Settings");
// Twips values passed to twipsSetting as fallbacks for the window's saved position and size.
constexpr double kDefaultLeft = 1000, kDefaultTop = 1000;
constexpr double kDefaultWidth = 6500, kDefaultHeight = 6500;
constexpr int kClockIntervalMs = 1000;

} // namespace

FrmMain::FrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kCaption);
    buildMenus();
    buildToolBar();
    buildStatusBar();
    MDIForm_Load();
}

void FrmMain::buildMenus() {
    // An item with an empty caption becomes a separator; it still gets its object name but has no
    // command and is never put in actions_.
    for (const Menu& m : shell::menuBar()) {
        QMenu* menu = menuBar()->addMenu(m.caption);
        menu->setObjectName(m.name);
        for (const MenuItem& item : m.items) {
            QAction* action = nullptr;
            if (item.caption.isEmpty()) {
                action = menu->addSeparator();
            } else {
                action = menu->addAction(item.caption);
                action->setShortcut(item.shortcut);
                const Command command = item.command;
                // F1 is where every desktop program keeps its help.
                if (command == Command::HelpNormal)
                    action->setShortcuts({item.shortcut, QKeySequence(Qt::Key_F1)});
                // The command is captured by value, so each action keeps its own command after the
                // loop moves on.
                connect(action, &QAction::triggered, this,
                        [this, command] { runFromMenu(command); });
                // actions_ can hold several widgets per command, since drop-down entries are added
                // too, so one command reachable from both places is disabled in both.
                actions_.insert(command, action);
            }
            action->setObjectName(item.name);
        }
    }
}

QToolButton* FrmMain::addToolButton(const ToolButton& b) {
    auto* button = new QToolButton(tbToolBar);
    button->setObjectName(b.key);
    // The key serves as object name, visible text and lookup key for buttonKeys_.
    button->setText(b.key);
    button->setProperty("key", b.key);
    button->setToolTip(b.toolTip);
    button->setIcon(style()->standardIcon(b.icon));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    buttonKeys_.insert(b.key, b.command);
    const QString key = b.key;
    connect(button, &QToolButton::clicked, this, [this, key] { tbToolBar_ButtonClick(key); });
    if (!b.entries.isEmpty()) {
        // The arrow opens the entries; the main part only reports its own key, which
        // selects nothing.
        auto* menu = new QMenu(button);
        menu->setObjectName(b.key + QStringLiteral("ButtonMenus"));
        for (const DropDownEntry& e : b.entries) {
            QAction* entry = menu->addAction(e.text);
            entry->setObjectName(e.key);
            entry->setData(e.key);
            // Entries are looked up by their own keys, which are kept separate from button keys in
            // entryKeys_.
            entryKeys_.insert(e.key, e.command);
            actions_.insert(e.command, entry);
            const QString entryKey = e.key;
            connect(entry, &QAction::triggered, this,
                    [this, entryKey] { tbToolBar_ButtonMenuClick(entryKey); });
        }
        button->setMenu(menu);
        // MenuButtonPopup splits the button: the arrow opens the menu and the body still emits
        // clicked.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    tbToolBar->addWidget(button);
    return button;
}

void FrmMain::buildToolBar() {
    tbToolBar = addToolBar(QStringLiteral("tbToolBar"));
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setMovable(false);
    tbToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbToolBar->setIconSize(QSize(24, 24));
    for (const ToolButton& b : shell::toolBar()) {
        QToolButton* button = addToolButton(b);
        // Buttons without a command are left out of buttons_, so disableCommand can never reach
        // them.
        if (b.command != Command::None)
            buttons_.insert(b.command, button);
    }
}

void FrmMain::buildStatusBar() {
    QStatusBar* sbStatusBar = statusBar();
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    // Panel 0 stretches and holds the user; panels 1 and 2 stay at the right for the date and the
    // time.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(sbStatusBar);
        panels_[i]->setObjectName(QStringLiteral("Panels(%1)").arg(i + 1));
        panels_[i]->setContentsMargins(4, 0, 4, 0);
    }
    sbStatusBar->addWidget(panels_[0], 1);
    sbStatusBar->addPermanentWidget(panels_[1]);
    sbStatusBar->addPermanentWidget(panels_[2]);
    clock_ = new QTimer(this);
    clock_->setObjectName(QStringLiteral("clock"));
    clock_->setInterval(kClockIntervalMs);
    connect(clock_, &QTimer::timeout, this, &FrmMain::updateClock);
    clock_->start();
    // Called once at once so that the panels are filled before the first one-second tick.
    updateClock();
}

void FrmMain::updateClock() {
    const QDateTime now = app::now();
    panels_[1]->setText(app::shortDate(now.date()));
    panels_[2]->setText(app::shortTime(now.time()));
}

void FrmMain::MDIForm_Load() {
    // A missing setting comes back as an empty string, and twipsSetting then returns the fallback.
    const auto read = [](const char* key, double fallback) {
        const QString stored =
            app::setting(app::title(), kSettingsSection, QString::fromLatin1(key), QString());
        return twipsSetting(stored, fallback);
    };
    const double left = read("MainLeft", kDefaultLeft);
    const double top = read("MainTop", kDefaultTop);
    const double width = read("MainWidth", kDefaultWidth);
    const double height = read("MainHeight", kDefaultHeight);
    setGeometry(twipsRect(left, top, width, height));
    panels_[0]->setText(kUserPanel + app::currentUser());
    // The client area stays empty: no background picture.
    setCentralWidget(nullptr);
}

void FrmMain::tbToolBar_ButtonClick(const QString& key) {
    // An unknown key maps to Command::None, which run ignores.
    runQuietly(buttonKeys_.value(key, Command::None));
}

void FrmMain::tbToolBar_ButtonMenuClick(const QString& key) {
    runQuietly(entryKeys_.value(key, Command::None));
}

void FrmMain::runQuietly(Command command) {
    // The toolbar carries on past any failure of its commands.
    try {
        // Any exception is discarded here, so a failing toolbar command shows nothing.
        run(command);
    } catch (...) {
    }
}

void FrmMain::runFromMenu(Command command) {
    try {
        // Only std::exception is caught and its text shown; the window stays open after a failure.
        run(command);
    } catch (const std::exception& e) {
        app::inform(this, QString::fromUtf8(e.what()), app::Icon::Critical);
    }
}

// The backup, restore, exit and help commands are handled here; every other command opens a
// window.
void FrmMain::run(Command command) {
    switch (command) {
    case Command::None:
        return;
    case Command::DocumentBackup:
        // sdest is this window's member, which the backup commands overwrite on every call.
        backup::documentBackup(this, sdest);
        return;
    case Command::DocumentTransferIn:
        backup::documentTransferIn(this, sdest);
        return;
    case Command::FullBackup:
        backup::fullBackup(this, sdest);
        return;
    case Command::FullRestore:
        backup::fullRestore(this, sdest);
        return;
    case Command::Exit:
        // close goes through closeEvent, so Exit asks the same question as the title bar's close
        // button.
        close();
        return;
    case Command::HelpNormal:
    case Command::HelpMinimized:
        openManual();
        return;
    default:
        openWindow(command);
        return;
    }
}

void FrmMain::openWindow(Command command) {
    // Each opening makes the window afresh, so it loads its data anew.
    QPointer<QDialog> window = createWindow(command, this);
    if (!window) {
        // A command whose window cannot be made is disabled everywhere, so it cannot be chosen
        // again.
        disableCommand(command);
        return;
    }
    window->setWindowModality(Qt::ApplicationModal);
    window->exec();
    delete window.data();
}

void FrmMain::disableCommand(Command command) {
    for (QAction* action : actions_.values(command))
        action->setEnabled(false);
    for (QToolButton* button : buttons_.values(command))
        button->setEnabled(false);
}

// The manual is HTML shipped with the program, read in the desktop's browser: the menu
// and the toolbar both say what went wrong, since help that silently does nothing leaves
// the user with nowhere to turn.
void FrmMain::openManual() {
    const QString manual = app::manualPath();
    // A missing file is reported separately from a missing browser, so the user learns which of
    // the two went wrong.
    if (!QFileInfo(manual).isFile()) {
        app::inform(this, kManualMissing.arg(QDir::toNativeSeparators(manual)),
                    app::Icon::Exclamation);
        return;
    }
    if (!app::openUrl(QUrl::fromLocalFile(manual)))
        app::inform(this, kNoBrowser.arg(QDir::toNativeSeparators(manual)), app::Icon::Exclamation);
}

void FrmMain::closeEvent(QCloseEvent* event) {
    // Only a confirmed answer lets the window close; otherwise the event is ignored and the
    // program keeps running.
    if (app::confirm(this, kExitQuestion, kExitTitle))
        event->accept();
    else
        event->ignore();
}

} // namespace shell
