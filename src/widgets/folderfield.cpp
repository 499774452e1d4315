/*
 * A folder path field made of a line edit and a narrow browse button in a row with no margins. The
 * edit's textChanged becomes changed and its editingFinished becomes settled. The folder picker
 * sets the path and raises settled itself.
 */
#include "folderfield.h"

#include "uifont.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace sorvane {

FolderField::FolderField(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_browse(new QToolButton(this))
{
    setFont(UiFont(11));
    SetEnabledColour(*m_edit, QPalette::Text, Rgb(0x464646));
    SetEnabledColour(*m_edit, QPalette::Base, Qt::white);
    m_edit->setAcceptDrops(false);
    m_edit->setTextMargins(0, 0, 0, 0);
    m_browse->setText(QStringLiteral("…"));
    // The button takes no focus, so clicking it leaves the focus where it was.
    m_browse->setFocusPolicy(Qt::NoFocus);
    m_browse->setCursor(Qt::ArrowCursor);
    m_browse->setFixedWidth(18);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_browse);
    // Focus given to the field goes to the edit.
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &FolderField::changed);
    connect(m_edit, &QLineEdit::editingFinished, this, &FolderField::settled);
    connect(m_browse, &QToolButton::clicked, this, &FolderField::browse);
}

QString FolderField::getPath() const
{
    return m_edit->text();
}

void FolderField::setPath(const QString &path)
{
    // Setting the text only when it differs keeps the edit, and whatever listens to changed, alone
    // when the same path comes back.
    if (path != m_edit->text())
        m_edit->setText(path);
}

void FolderField::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), getPath());
    // An empty result means the picker was cancelled; the path stays as it was and nothing is
    // emitted.
    if (chosen.isEmpty())
        return;
    setPath(chosen);
    // Emitted after setPath, so listeners see the new path; setPath has already raised changed if
    // the path differed.
    Q_EMIT settled();
}

} // namespace sorvane
