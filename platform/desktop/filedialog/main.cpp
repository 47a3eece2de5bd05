// veltra-file-dialog: Qt's file dialog in a process of its own, for the
// client's pickers (platform/desktop/Pickers.cpp). Prints the chosen path (the
// chosen local files one a line for --open) and exits 0; prints nothing on
// cancel. VELTRA_FILE_DIALOG_CANCEL_AFTER_MS cancels the dialog after that
// long, and VELTRA_FILE_DIALOG_DESCRIBE names a file that receives the
// folder, the texts and the window colour the dialog shows (tests open the
// real dialog with them).
//
// Qt on X11 takes "-name" and "--name" for itself (the window class name),
// hence "--file-name" for the suggested name.
//
// The client speaks Chinese, so does the dialog: Qt's own texts come from its
// Chinese translations (Debian's qt6-translations-l10n) when they are installed.
//
//   veltra-file-dialog --folder|--save|--open [--parent <window id>] [--file-name <file>] [--dir <folder>]
//                      [--detail] [--dark] [--filter "<name> (*.ext)"]...
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QStringList>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWindow>
#include <cstdio>

namespace {

// The folder shown, the file name typed and every label and button text, one a line (tests).
void Describe(const QFileDialog& dialog, const QString& path)
{
    QStringList lines{QStringLiteral("folder=") + dialog.directory().absolutePath(),
                      QStringLiteral("window=") + dialog.palette().color(QPalette::Window).name()};
    for (const QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        if (!edit->text().isEmpty()) lines << QStringLiteral("text=") + edit->text();
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty()) lines << QStringLiteral("label=") + label->text();
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty()) lines << QStringLiteral("button=") + button->text();
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(lines.join(QLatin1Char('\n')).toUtf8());
}

// The client's dark theme on the dialog Qt draws itself: Fusion in dark colours.
void UseDarkColours()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(32, 32, 32), base(24, 24, 24), text(230, 230, 230), faint(130, 130, 130);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(45, 45, 45));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(15, 108, 189));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, faint);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, faint);
    QApplication::setPalette(p);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    QTranslator qtTexts;
    if (qtTexts.load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    const QStringList args = QApplication::arguments();
    bool save = false, openFiles = false, detail = false, dark = false;
    QString dir;
    WId parent = 0;
    QString name;
    QStringList filters;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--save")) save = true;
        else if (a == QLatin1String("--folder")) save = false;
        else if (a == QLatin1String("--open")) openFiles = true;
        else if (a == QLatin1String("--detail")) detail = true;
        else if (a == QLatin1String("--dark")) dark = true;
        else if (a == QLatin1String("--dir") && hasValue) dir = args[++i];
        else if (a == QLatin1String("--parent") && hasValue) parent = args[++i].toULongLong();
        else if (a == QLatin1String("--file-name") && hasValue) name = args[++i];
        else if (a == QLatin1String("--filter") && hasValue) filters << args[++i];
        else return 2;
    }
    if (dark) UseDarkColours();

    QFileDialog dialog;
    // Every kind starts where it was asked to (a folder picker too).
    if (!dir.isEmpty()) dialog.setDirectory(dir);
    if (openFiles) {
        dialog.setWindowTitle(QStringLiteral("打开"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setViewMode(detail ? QFileDialog::Detail : QFileDialog::List);
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
    } else if (save) {
        dialog.setWindowTitle(QStringLiteral("另存为"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        // "JSON 备份 (*.json)": the first extension is added to a bare name.
        const int star = filters.isEmpty() ? -1 : filters.first().indexOf(QLatin1String("*."));
        if (star >= 0)
            dialog.setDefaultSuffix(
                filters.first().mid(star + 2).section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(')')));
        if (!name.isEmpty()) dialog.selectFile(name);
    } else {
        dialog.setWindowTitle(QStringLiteral("选择文件夹"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    if (parent) {
        dialog.winId();
        if (QWindow* owner = QWindow::fromWinId(parent); owner && dialog.windowHandle())
            dialog.windowHandle()->setTransientParent(owner);
    }
    const int cancelAfter = qEnvironmentVariableIntValue("VELTRA_FILE_DIALOG_CANCEL_AFTER_MS");
    if (cancelAfter > 0) {
        const QString describeTo = qEnvironmentVariable("VELTRA_FILE_DIALOG_DESCRIBE");
        QTimer::singleShot(cancelAfter, &dialog, [&dialog, describeTo] {
            if (!describeTo.isEmpty()) Describe(dialog, describeTo);
            dialog.reject();
        });
    }
    if (dialog.exec() != QDialog::Accepted) return 0;
    if (openFiles) {
        // Only local files: a portal may offer others.
        for (const QUrl& url : dialog.selectedUrls()) {
            if (!url.isLocalFile()) continue;
            const QByteArray path = url.toLocalFile().toUtf8();
            std::fwrite(path.constData(), 1, static_cast<std::size_t>(path.size()), stdout);
            std::fputc('\n', stdout);
        }
        return 0;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return 0;
    const QByteArray path = chosen.first().toUtf8();
    std::fwrite(path.constData(), 1, static_cast<std::size_t>(path.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}
