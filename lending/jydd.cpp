/*
 * Jydd is the loan-confirmation dialog: it writes one row into a loans recordset that the caller
 * passes by reference and that must outlive the dialog. load() fills in the boxes the clerk cannot
 * edit: a loan number one past the greatest stored number, the current user as handler, and
 * today's date. Pressing OK runs checkInput() and then writeLoan(), and the dialog is accepted
 * only when both succeed. When the engine refuses the row because its number is already taken, the
 * typed values stay in place and proposeNumber() offers the next free number for another try.
 */
#include "lending/jydd.h"

#include "app/app.h"
#include "app/desk.h"
#include "app/ui.h"
#include "lending/drawntitle.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/recordset.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace lending {
namespace {

const QString kCaption = QStringLiteral("借阅确认");
const QString kDrawnTitle = QStringLiteral("借阅登记");
// With the numbers sorted descending as text, the first row is the greatest number; nextLoanNumber
// keeps new numbers greatest in this order.
const QString kLastNumberQuery =
    QStringLiteral("select top 1 借阅编号 from 借阅记录库 order by 借阅编号 desc");
const QString kEmptyLoans = QStringLiteral("当前借阅记录为空！");
const QString kLastNumber = QStringLiteral("上一次编号为:");
const QString kBadNumber = QStringLiteral("输入的编号不符合规则,重新确认");
const QString kZeroQuantity = QStringLiteral("借阅数不能为零！重新输入");
const QString kNoBorrower = QStringLiteral("借阅人不能为空！请重新输入");
const QString kHint = QStringLiteral("提示");
const QString kRepeatedNumber = QStringLiteral("编号不能重复");
const QString kErrorTitle = QStringLiteral("错误");
const QString kOnLoan = QStringLiteral("借阅");
// These are the only characters the event filter lets into the boxes it watches.
const QString kDigits = QStringLiteral("0123456789");

// The values are indexes into the 11 boxes of text1_; indexes 6 and 7 have no name.
enum Box {
    YearPart = 0,
    SerialPart = 1,
    ItemTitle = 2,
    ItemSerial = 3,
    Handler = 4,
    LoanDate = 5,
    Quantity = 8,
    Borrower = 9,
    Remark = 10,
};

// Pads to at least four digits, so 7 gives "0007"; larger numbers stay longer, so 12345 gives
// "12345".
QString fourDigits(long long n) {
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

QLabel* makeLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// A quantity is written as a whole number when it is one.
QVariant quantityValue(double q) {
    // A whole quantity below 1e15 is stored as an integer, so 3.0 gives 3 and 2.5 stays 2.5; the
    // bound keeps the cast within qlonglong's range.
    if (std::floor(q) == q && std::fabs(q) < 1e15)
        return QVariant(static_cast<qlonglong>(q));
    return QVariant(q);
}

} // namespace

// loans_ is a reference, so the caller's recordset must outlive the dialog.
Jydd::Jydd(store::Recordset& loans, QWidget* parent) : QDialog(parent), loans_(loans) {
    setWindowTitle(kCaption);
    buildControls();
}

Jydd::~Jydd() = default;

void Jydd::buildControls() {
    for (int i = 0; i < 11; ++i) {
        text1_[i] = new QLineEdit(this);
        text1_[i]->setObjectName(QStringLiteral("Text1(%1)").arg(i));
    }
    // The number parts, the item, the handler and the date text are filled in by code; the clerk
    // types only the borrower, the quantity and the remark.
    for (int i : {YearPart, SerialPart, ItemSerial, ItemTitle, Handler, LoanDate})
        text1_[i]->setReadOnly(true);
    for (int i : {YearPart, SerialPart}) {
        text1_[i]->setMaxLength(4);
        QFont f = text1_[i]->font();
        f.setPointSizeF(10.5);
        text1_[i]->setFont(f);
        text1_[i]->setMaximumWidth(64);
    }
    // The event filter holds these boxes to digit keys.
    for (int i : {YearPart, SerialPart, ItemSerial})
        text1_[i]->installEventFilter(this);
    // Boxes 6 and 7 belong to the array but are never shown.
    text1_[6]->hide();
    text1_[7]->hide();

    label4_ = new QLabel;
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->setStyleSheet(QStringLiteral("QLabel { color: #000080; }"));

    dtPicker1_ = new QDateEdit;
    dtPicker1_->setObjectName(QStringLiteral("DTPicker1"));
    dtPicker1_->setCalendarPopup(true);
    dtPicker1_->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    dtPicker1_->setDate(app::today());
    connect(dtPicker1_, &QDateEdit::dateChanged, this, &Jydd::onDateChanged);

    command1_ = new QPushButton(QStringLiteral("确定(&Y)"));
    command1_->setObjectName(QStringLiteral("Command1"));
    command2_ = new QPushButton(QStringLiteral("取消(&C)"));
    command2_->setObjectName(QStringLiteral("Command2"));
    // With auto-default off, focusing a button does not make it the default, so Enter stays with
    // the confirm button.
    command1_->setAutoDefault(false);
    command2_->setAutoDefault(false);
    // Enter in the boxes the clerk types into confirms the loan; Esc cancels it.
    command1_->setDefault(true);
    connect(command1_, &QPushButton::clicked, this, &Jydd::onOkClicked);
    connect(command2_, &QPushButton::clicked, this, &QDialog::reject);

    QLabel* title = makeDrawnTitle(kDrawnTitle);

    auto* frame = new QGroupBox(QStringLiteral("资料借阅"));
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    // Row 1: loan number, item serial.
    auto* number = new QHBoxLayout;
    number->addWidget(text1_[YearPart]);
    number->addWidget(new QLabel(QStringLiteral("-")));
    number->addWidget(text1_[SerialPart]);
    number->addStretch();
    grid->addWidget(makeLabel(QStringLiteral("借阅编号:")), 0, 0);
    grid->addLayout(number, 0, 1);
    grid->addWidget(makeLabel(QStringLiteral("文件资料编号:")), 0, 2);
    grid->addWidget(text1_[ItemSerial], 0, 3, 1, 3);
    // Row 2: what the proposal was based on.
    grid->addWidget(label4_, 1, 1, 1, 5);
    // Row 3: item title.
    grid->addWidget(makeLabel(QStringLiteral("文件资料名:")), 2, 0);
    grid->addWidget(text1_[ItemTitle], 2, 1, 1, 5);
    // Row 4: handler, borrower, quantity.
    grid->addWidget(makeLabel(QStringLiteral("经 办 人:")), 3, 0);
    grid->addWidget(text1_[Handler], 3, 1);
    grid->addWidget(makeLabel(QStringLiteral("借阅人:")), 3, 2);
    grid->addWidget(text1_[Borrower], 3, 3);
    grid->addWidget(makeLabel(QStringLiteral("数量:")), 3, 4);
    grid->addWidget(text1_[Quantity], 3, 5);
    // Row 5: loan date with the picker, remark.
    auto* date = new QHBoxLayout;
    date->addWidget(text1_[LoanDate], 1);
    date->addWidget(dtPicker1_);
    grid->addWidget(makeLabel(QStringLiteral("借阅时间:")), 4, 0);
    grid->addLayout(date, 4, 1);
    grid->addWidget(makeLabel(QStringLiteral("备注:")), 4, 2);
    grid->addWidget(text1_[Remark], 4, 3, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(command1_);
    buttons->addWidget(command2_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    // The dialog is 620 pixels wide and as tall as its layout needs.
    resize(620, sizeHint().height());

    app::acceptNumbers(text1_[Quantity]);
    // The clerk types the borrower first; the proposed and copied boxes are read-only.
    app::tabOrder({text1_[Handler], text1_[Borrower], text1_[Quantity], dtPicker1_, text1_[Remark],
                   command1_, command2_});
    text1_[Borrower]->setFocus();
}

// The last four characters are the serial, which goes up by one: "2004-0041" gives "2004" and
// "0042". "2004-9999" gives 10000, so it becomes "2005" and "0001". A year part that does not read
// as a number is replaced by today's year.
std::pair<QString, QString> Jydd::nextLoanNumber(const QString& p) {
    const long long serial = static_cast<long long>(app::leadingNumber(p.right(4))) + 1;
    if (serial <= 9999)
        return {p.left(4), fourDigits(serial)};
    // The serial part has run out: the year part moves on, so the number stays nine
    // characters long and is still the greatest in text order.
    bool ok = false;
    const int year = p.left(4).toInt(&ok);
    return {fourDigits(ok ? year + 1 : app::today().year()), fourDigits(1)};
}

void Jydd::load() {
    // Each proposal opens its own catalogue connection and reads the last stored number.
    proposeNumber();
    text1_[Handler]->setText(app::currentUser());
    {
        // Signals are blocked so that setting the picker does not call onDateChanged; the date
        // text is set explicitly on the next line instead.
        const QSignalBlocker block(dtPicker1_);
        dtPicker1_->setDate(app::today());
    }
    text1_[LoanDate]->setText(app::dateText(app::today()));
}

void Jydd::proposeNumber() {
    store::Connection connection(store::catalogueConnectionString());
    store::Recordset last;
    last.open(kLastNumberQuery, connection);
    // With no loans stored yet, the first number is today's year followed by "0001".
    if (last.recordCount() == 0) {
        label4_->setText(kEmptyLoans);
        text1_[YearPart]->setText(fourDigits(app::today().year()));
        text1_[SerialPart]->setText(QStringLiteral("0001"));
    } else {
        // Column 0 is the last stored number, and it is shown in Label4 as the basis of the
        // proposal.
        const QString p = last.text(0);
        label4_->setText(kLastNumber + p);
        const auto [year, serial] = nextLoanNumber(p);
        text1_[YearPart]->setText(year);
        text1_[SerialPart]->setText(serial);
    }
    last.close();
    connection.close();
}

void Jydd::onDateChanged() {
    text1_[LoanDate]->setText(app::dateText(dtPicker1_->date()));
}

bool Jydd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const QString key = static_cast<QKeyEvent*>(event)->text();
        // Control characters (backspace and the like) pass; other characters only as digits.
        if (!key.isEmpty() && key.at(0).unicode() > 26 && !kDigits.contains(key.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool Jydd::checkInput() {
    const QString number =
        text1_[YearPart]->text() + QStringLiteral("-") + text1_[SerialPart]->text();
    // A valid number is four characters, a dash and four characters, nine in all: "2004-12" is
    // seven characters and is refused, and a serial of "0000" is refused as well.
    if (number.size() != 9 || text1_[SerialPart]->text() == QStringLiteral("0000")) {
        app::inform(this, kBadNumber, app::Icon::Exclamation, kHint);
        return false;
    }
    // An empty box and "0" both read as zero and are refused.
    if (app::leadingNumber(text1_[Quantity]->text()) == 0) {
        app::inform(this, kZeroQuantity, app::Icon::Critical);
        text1_[Quantity]->setFocus();
        return false;
    }
    if (text1_[Borrower]->text().isEmpty()) {
        app::inform(this, kNoBorrower, app::Icon::Critical);
        text1_[Borrower]->setFocus();
        return false;
    }
    return true;
}

bool Jydd::writeLoan() {
    try {
        // The new row receives every field and is then stored by update(); an error at any step
        // goes to the handler below.
        loans_.addNew();
        loans_.setValue(QStringLiteral("借阅编号"), text1_[YearPart]->text() + QStringLiteral("-") +
                                                        text1_[SerialPart]->text());
        loans_.setValue(QStringLiteral("文件资料编号"), text1_[ItemSerial]->text());
        loans_.setValue(QStringLiteral("文件资料名"), text1_[ItemTitle]->text());
        loans_.setValue(QStringLiteral("数量"),
                        quantityValue(app::leadingNumber(text1_[Quantity]->text())));
        loans_.setValue(QStringLiteral("备注"), text1_[Remark]->text());
        loans_.setValue(QStringLiteral("借阅人"), text1_[Borrower]->text());
        loans_.setValue(QStringLiteral("经办人"), text1_[Handler]->text());
        loans_.setValue(QStringLiteral("借阅时间"), text1_[LoanDate]->text());
        loans_.setValue(QStringLiteral("状态"), kOnLoan);
        loans_.update();
        return true;
    } catch (const store::DbError& e) {
        // The refused row leaves the loan list; what was typed stays for another try.
        try {
            // Errors from cancelling are ignored, so the error that is reported stays the original
            // one.
            if (loans_.hasPendingChanges())
                loans_.cancelUpdate();
        } catch (const store::DbError&) {
        }
        // Any error other than the engine failure is shown as it is, and the proposed number is
        // kept.
        if (e.number() != store::kEngineFailure) {
            app::inform(this, e.description(), app::Icon::Critical);
            return false;
        }
        // Another desk stored this number since it was proposed: a number is never stored
        // twice, and the next one free is proposed.
        app::inform(this, kRepeatedNumber, app::Icon::Critical, kErrorTitle);
        try {
            // Proposing a number again may fail in turn; its error is shown and the dialog stays
            // open.
            proposeNumber();
        } catch (const store::DbError& again) {
            app::inform(this, again.description(), app::Icon::Critical);
        }
        return false;
    }
}

void Jydd::onOkClicked() {
    // Input is checked before anything is written, and the dialog closes only after the row is
    // stored.
    if (checkInput() && writeLoan())
        accept();
}

} // namespace lending
