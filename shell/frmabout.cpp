/*
 * Builds a fixed-size About dialog with the program picture, an OK button and a System Info
 * button, and centres it on screen. System Info looks for a tool in three steps: a full path read
 * from the first key, then a folder read from the second key joined with the tool's file name,
 * then the first program from a fixed list that is found on the search path. When nothing is
 * found, or the program does not start, a message says system information is unavailable.
 */
#include "shell/frmabout.h"

#include "app/app.h"
#include "app/ui.h"
#include "shell/picture.h"
#include "shell/placement.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace shell {
namespace {

const QString kCaption = QStringLiteral("关于 Marrowin");
const QString kOkCaption = QStringLiteral("确定");
const QString kSysInfoCaption = QStringLiteral("系统信息(&S)..");
const QString kNotAvailable = QStringLiteral("此时系统信息不可用");
const QString kInfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kInfoValue = QStringLiteral("PATH");
const QString kLocationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kLocationValue = QStringLiteral("MSINFO");
const QString kToolFile = QStringLiteral("MSINFO32.EXE");

} // namespace

// Searched in this order, and the first one found on the search path wins.
QStringList sysInfoPrograms() {
    return {QStringLiteral("hardinfo"),
            QStringLiteral("hardinfo2"),
            QStringLiteral("kinfocenter"),
            QStringLiteral("gnome-system-monitor"),
            QStringLiteral("mate-system-monitor"),
            QStringLiteral("xfce4-taskmanager"),
            QStringLiteral("lxtask"),
            QStringLiteral("ksysguard")};
}

FrmAbout::FrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    buildControls();
}

void FrmAbout::buildControls() {
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(programPicture());
    picIcon->setFixedSize(kPictureWidth, kPictureHeight);

    cmdOK = new QPushButton(kOkCaption, this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(kSysInfoCaption, this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Without auto-default, Enter still goes to cmdOK even while this button has focus.
    cmdSysInfo->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picIcon);
    layout->addLayout(buttons);
    // The dialog's size is fixed to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Esc rejects the dialog, which closes it as cmdOK does.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &FrmAbout::StartSysInfo);
    centreOnScreen(this);
}

// The root argument is ignored: only the key and value names reach app::getKeyValue, whose answer
// is returned unchanged.
bool FrmAbout::GetKeyValue(KeyRoot, const QString& keyName, const QString& subKeyRef,
                           QString& keyVal) {
    return app::getKeyValue(keyName, subKeyRef, keyVal);
}

QString FrmAbout::findSysInfo() const {
    QString value;
    // A value that was found but is empty counts as not found, and the search goes on to the next
    // key.
    if (GetKeyValue(KeyRoot::LocalMachine, kInfoKey, kInfoValue, value) && !value.isEmpty())
        return value;
    if (GetKeyValue(KeyRoot::LocalMachine, kLocationKey, kLocationValue, value) &&
        !value.isEmpty()) {
        QString folder = value;
        // Backslashes become forward slashes so that QDir can join the stored folder with the
        // tool's name.
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString tool = QDir(folder).filePath(kToolFile);
        // The folder's value is used only when the tool really exists there as a file; otherwise
        // the search goes on.
        if (QFileInfo(tool).isFile())
            return tool;
    }
    // Neither key names the tool: this system's own equivalent, if one is installed.
    for (const QString& program : sysInfoPrograms()) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

void FrmAbout::StartSysInfo() {
    const QString tool = findSysInfo();
    // The empty check short-circuits, so startProgram is never called with an empty path.
    if (tool.isEmpty() || !app::startProgram(tool, {}, app::WindowStyle::Normal))
        app::inform(this, kNotAvailable);
}

} // namespace shell
