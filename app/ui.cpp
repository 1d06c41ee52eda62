#include "app/ui.h"
#include "app/app.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTreeView>

namespace app {
namespace {

struct Hooks {
    std::function<Answer(const MessageRequest&)> message;
    std::function<std::optional<QString>(const FileDialogRequest&)> file;
    std::function<void()> beep;
    std::function<bool(const QUrl&)> url;
};
Hooks& hooks() {
    static Hooks h;
    return h;
}

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box is never narrower than its title: the window manager would cut the title short
// ("Ma…in") or leave the title bar empty. Room for the title bar's own buttons included.
void widenForTitle(QMessageBox& box, const QString& title) {
    QFont font = box.font();
    font.setBold(true);
    const int width = QFontMetrics(font).horizontalAdvance(title) * 5 / 4 + 140;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// The file dialog's own list writes sizes and dates in the system's locale; under an
// English or C locale that is "13 Dec". They are written in the program's locale instead.
// The desktop's file kinds are described in the system's language, so the kind column
// says only what a clerk needs: a folder, or a file by its extension.
QString kindOf(const QFileInfo& file) {
    if (file.isDir())
        return QStringLiteral("文件夹");
    const QString suffix = file.suffix();
    return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
}

class ProgramLocaleFiles : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 1)
            return files->isDir(source) ? QString()
                                        : QLocale().formattedDataSize(files->size(source));
        if (index.column() == 2)
            return kindOf(files->fileInfo(source));
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

Answer message(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
               const QString& title) {
    const MessageRequest request{text, title.isEmpty() ? app::title() : title, icon, buttons};
    if (hooks().message)
        return hooks().message(request);
    QMessageBox box(toQt(icon), request.title, text, QMessageBox::NoButton, parent);
    widenForTitle(box, request.title);
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

void inform(QWidget* parent, const QString& text, Icon icon, const QString& title) {
    message(parent, text, Buttons::Ok, icon, title);
}

bool confirm(QWidget* parent, const QString& text, const QString& title) {
    return message(parent, text, Buttons::YesNo, Icon::Question, title) == Answer::Yes;
}

std::optional<QString> chooseFile(QWidget* parent, const FileDialogRequest& request) {
    if (hooks().file)
        return hooks().file(request);
    QFileDialog dialog(parent, request.title, request.directory, request.filter);
    // The toolkit's own dialog, in the program's language and date forms: a desktop's
    // native dialog speaks the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(new ProgramLocaleFiles(&dialog));
    // Sizes and modification dates in their Chinese form are longer than the toolkit's
    // fixed columns allow: those columns take their contents' width, the name the rest.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 460)));
    if (auto* details = dialog.findChild<QTreeView*>()) {
        details->header()->setStretchLastSection(false);
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < 4; ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The replace question is the caller's own.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!request.proposedName.isEmpty())
            dialog.selectFile(request.proposedName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::ReadOnly, false);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void setMessageHandler(std::function<Answer(const MessageRequest&)> handler) {
    hooks().message = std::move(handler);
}
void setFileDialogHandler(std::function<std::optional<QString>(const FileDialogRequest&)> handler) {
    hooks().file = std::move(handler);
}

bool openUrl(const QUrl& url) {
    if (hooks().url)
        return hooks().url(url);
    return QDesktopServices::openUrl(url);
}
void setUrlOpener(std::function<bool(const QUrl&)> opener) {
    hooks().url = std::move(opener);
}

void beep() {
    if (hooks().beep)
        hooks().beep();
    else
        QApplication::beep();
}
void setBeepHandler(std::function<void()> handler) {
    hooks().beep = std::move(handler);
}

} // namespace app
