/*
 * TMainForm1 is the program's fixed-size, frameless main window: it builds every control by hand
 * at absolute pixel positions, binds them to the option set m_options, and drives the source
 * intake, the format trials and the batch run. The constructor builds the strips and three panels,
 * then chains the tab order and connects rules and intake; FormActivate, on the first show, loads
 * the stored options, pushes them into the controls and takes the command-line sources. Each
 * option change updates its colour cue and calls followOptions, whose verdicts return through
 * showFormatVerdict. Go may wait for a verdict, then starts a BatchRun whose signals feed the
 * progress window until runFinished tears it down. The flags m_activated, m_goWaiting,
 * m_closeAfterRun and m_endAfterRun carry state from one event to the next.
 */
#include "Mainwindow1.h"

#include "Progresswindow1.h"
#include "application.h"
#include "bevel.h"
#include "converter/converter.h"
#include "failure.h"
#include "folderfield.h"
#include "gradbox.h"
#include "hintstyle.h"
#include "informationbox.h"
#include "movebybody.h"
#include "openwithdesktop.h"
#include "optionlistbox.h"
#include "options/windowrules.h"
#include "ovalbutton.h"
#include "paths/pathtext.h"
#include "run/batchrun.h"
#include "run/progress.h"
#include "settings/settings.h"
#include "shadowlabel.h"
#include "sourcelistview.h"
#include "spinfield.h"
#include "uifont.h"
#include "verticallabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>

#include <cstdio>
#include <utility>

namespace sorvane {

namespace {

// A file URL carrying the path's bytes exactly, names that are not UTF-8 included.
QUrl LocalFileUrl(const std::filesystem::path &path)
{
    // The error is dropped. Percent-encoding every byte except '/' keeps a non-UTF-8 name intact:
    // a byte 0xE9 becomes "%E9", and fromEncoded takes it as is.
    std::error_code ignored;
    const QByteArray bytes = PathBytes(std::filesystem::absolute(path, ignored));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
}

// A message box with one OK button, titled with the program's name. It does
// not wait: the program goes on while it shows.
void Notify(QWidget *parent, const QString &text, const QString &details = {},
            QMessageBox::Icon icon = QMessageBox::NoIcon)
{
    // The parent owns the box and WA_DeleteOnClose frees it once it closes. open() returns at
    // once, so callers must not expect an answer.
    auto *box = new QMessageBox(icon, ApplicationTitle, text, QMessageBox::Ok, parent);
    box->setDetailedText(details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// The same, waiting for OK: for the steps of a dialogue.
void Tell(QWidget *parent, const QString &text)
{
    // A stack box whose exec() runs its own event loop until OK, so the caller's next step comes
    // only after the user has read it.
    QMessageBox(QMessageBox::NoIcon, ApplicationTitle, text, QMessageBox::Ok, parent).exec();
}

// Only the top-left point is set; the label sizes itself from its text and pixel size.
ShadowLabel *AddLabel(QWidget *parent, const QString &name, const QString &text, int pixelSize, QPoint at)
{
    auto *label = new ShadowLabel(text, pixelSize, parent);
    label->setObjectName(name);
    label->move(at);
    return label;
}

// A new control under its name, in its place, with its hint.
template <class Control>
Control *Placed(Control *control, const QString &name, QRect place, const QString &hint)
{
    control->setObjectName(name);
    control->setGeometry(place);
    control->setToolTip(hint);
    return control;
}

OvalButton *AddButton(QWidget *parent, const char *name, const QString &caption, int pixelSize, QRect place,
                      const QString &hint)
{
    // The Latin-1 object name lets a button be found by name.
    return Placed(new OvalButton(caption, pixelSize, parent), QString::fromLatin1(name), place, hint);
}

OptionListBox *AddList(QWidget *parent, OptionList &list, QRect place, const QString &hint)
{
    // The list's own name becomes the object name, which CButton10Click relies on when it looks up
    // the list to focus with findChild.
    return Placed(new OptionListBox(list, parent), list.name(), place, hint);
}

// A label that leads into the control on its right: it ends where its
// Japanese text placed at `at` ends, so that a translation of another width
// stays beside the control.
ShadowLabel *AddLeadingLabel(QWidget *parent, const char *name, const char *text, QPoint at)
{
    // The label shows the translated text, but its right edge is taken from the Japanese source
    // text's width.
    auto *label = AddLabel(parent, QString::fromLatin1(name), TMainForm1::tr(text), 11, at);
    // For example, at x 42 with a Japanese width of 40 px, the right edge is 83. A translated
    // label 60 px wide then moves to x 23, so it still ends beside its list.
    const int right = at.x() + label->fontMetrics().horizontalAdvance(QString::fromUtf8(text)) + 1;
    label->move(right - label->width(), at.y());
    return label;
}

// Where a list and its label stand: the label to the list's left.
struct LabelledPlace
{
    const char *labelName;
    const char *labelText; // untranslated
    QPoint labelAt;
    QRect place;
    QString hint;
};

OptionListBox *AddLabelledList(QWidget *parent, OptionList &list, const LabelledPlace &at)
{
    // The label is placed first and the list after it, both in the same parent's coordinates.
    AddLeadingLabel(parent, at.labelName, at.labelText, at.labelAt);
    return AddList(parent, list, at.place, at.hint);
}

void AddBevel(QWidget *parent, const char *name, QRect place)
{
    auto *bevel = new Bevel(parent);
    bevel->setObjectName(QString::fromLatin1(name));
    bevel->setGeometry(place);
}

QWidget *AddPanel(QWidget *parent, const char *name, const char *faceName, QRect place)
{
    // The returned panel becomes the parent for its builder, so every position in the build
    // methods is relative to the panel.
    auto *panel = new BevelPanel(QString::fromLatin1(faceName), place, parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

void AddCaption(QWidget *panel, const char *name, const QString &text, int pixelSize, QColor colour, QRect place)
{
    auto *caption = new VerticalLabel(text, pixelSize, colour, panel);
    caption->setObjectName(QString::fromLatin1(name));
    caption->setGeometry(place);
}

} // namespace

// The window has no system frame. m_formats is only constructed here; it tries nothing until
// followOptions runs after FormActivate.
TMainForm1::TMainForm1(const AppFiles &files, std::vector<std::filesystem::path> commandLineSources, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_files(files)
    , m_presetFile(PathFromQt(files.presetFile))
    , m_formats(FindConverter(), FormatCacheFile())
    , m_commandLineSources(std::move(commandLineSources))
{
    HintStyle::install();
    setObjectName(QStringLiteral("MainForm1"));
    setWindowTitle(ApplicationTitle);
    MoveByBody(this);
    // Every child uses absolute pixels within this size: title 0–20, panels 20–354, footer
    // 355–371, right strip x 446–514. Changing the size means moving them too.
    setFixedSize(514, 371);
    // This is a provisional place; placeWindow moves the window to the stored position on the
    // first show.
    move(20, 20);
    setFont(UiFont(12));
    setAutoFillBackground(true);
    // Together with autoFillBackground, this black palette shows through wherever the strips and
    // panels leave gaps.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Drops are filtered in dragEnterEvent and taken in dropEvent.
    setAcceptDrops(true);

    buildStrips();
    auto *panels = new QWidget(this);
    panels->setObjectName(QStringLiteral("Panel5"));
    // This fits exactly between the title strip (ends at 20) and the footer (starts at 355): 20 +
    // 334 = 354.
    panels->setGeometry(0, 20, 445, 334);
    // Mouse events the panels' controls leave unhandled stop here instead of reaching the window.
    panels->setAttribute(Qt::WA_NoMousePropagation);
    // The three panels stack with heights 160 + 92 + 82 = 334, filling the container.
    buildSourcePanel(AddPanel(panels, "Panel1", "GradBox1", {0, 0, 445, 160}));
    buildAudioPanel(AddPanel(panels, "Panel4", "GradBox2", {0, 160, 445, 92}));
    buildOptionPanel(AddPanel(panels, "Panel3", "GradBox7", {0, 252, 445, 82}));
    // This must come after the panels are built, because it reads the control pointers they set.
    chainTabOrder();
    connectRules();
    // This runs last: it needs m_sourceList, m_prompt and m_go to exist.
    connectIntake();
}

TMainForm1::~TMainForm1()
{
    // The folder field loses the focus as it goes, after the options it would tidy.
    disconnect(m_folder, nullptr, this, nullptr);
}

void TMainForm1::buildStrips()
{
    auto *title = new GradBox(GradientLight(), GradientDark(), Qt::Vertical, this);
    title->setObjectName(QStringLiteral("GradBox6"));
    title->setGeometry(0, 0, 514, 20);
    auto *footer = new GradBox(GradientLight(), GradientDark(), Qt::Vertical, this);
    footer->setObjectName(QStringLiteral("GradBox5"));
    footer->setGeometry(0, 355, 514, 16);
    auto *right = new GradBox(GradientLight(), GradientDark(), Qt::Horizontal, this);
    right->setObjectName(QStringLiteral("GradBox4"));
    right->setGeometry(446, 20, 68, 335);

    // m_prompt is kept because the intake's promptChanged signal later replaces its text.
    m_prompt = AddLabel(this, "ShadowLabel1", DropPrompt(), 11, {6, 5});
    AddLabel(this, "ShadowLabel2", QStringLiteral("MERIDEX -Sorvane! Request Ver.2.8"), 11, {6, 357});
    AddLabel(this, "ShadowLabel3", QStringLiteral("Support : WAVE, MP2, MP3, MP4, WMA, AC3, OGG, FLAC, etc..."), 9,
             {258, 358})
        ->setFixedTextWidth(251, Qt::AlignRight);

    connect(AddButton(this, "CButton4", tr("ｲﾝﾌｫﾒｰｼｮﾝ"), 11, {358, 3, 76, 14},
                      tr(" インフォメーションの表示")),
            &OvalButton::clicked, this, &TMainForm1::CButton4Click);
    connect(AddButton(this, "CButton3", QStringLiteral("？"), 12, {448, 3, 18, 14}, tr(" ユーザーズガイド")),
            &OvalButton::clicked, this, &TMainForm1::CButton3Click);
    connect(AddButton(this, "CButton2", QStringLiteral("＿"), 12, {468, 3, 18, 14}, tr(" 最小化")),
            &OvalButton::clicked, this, &QWidget::showMinimized);
    // Close goes through CButton1Click and close(), and so through closeEvent, which may defer it
    // while a run is going.
    connect(AddButton(this, "CButton1", QStringLiteral("×"), 12, {488, 3, 18, 14}, tr(" 閉じる")),
            &OvalButton::clicked, this, &TMainForm1::CButton1Click);
    m_go = AddButton(this, "CButton10", tr("G\nｏ\n !"), 16, {452, 34, 57, 240},
                     tr(" 変換処理の実行"));
    // Go stays disabled until the intake's goEnabledChanged signal enables it; CButton10Click also
    // checks the source count itself.
    m_go->setEnabled(false);
    connect(m_go, &OvalButton::clicked, this, &TMainForm1::CButton10Click);
    connect(AddButton(this, "CButton11", tr("設定\n保存"), 16, {452, 288, 57, 56},
                      tr(" オリジナル設定の保存")),
            &OvalButton::clicked, this, &TMainForm1::CButton11Click);
}

void TMainForm1::buildSourcePanel(QWidget *panel)
{
    AddCaption(panel, "dLabel1", tr("変換対象ﾌｧｲﾙ"), 15, Qt::white, {2, 12, 20, 110});
    AddBevel(panel, "Bevel1", {22, 6, 412, 123});
    AddLabel(panel, "L0_01", tr("対象ﾌｧｲﾙ ："), 11, {29, 14})->setFixedTextWidth(56, Qt::AlignRight);
    connect(AddButton(panel, "CButton12", tr("ｸﾘｱ→"), 11, {27, 30, 57, 16},
                      tr(" 登録したファイルのクリア")),
            &OvalButton::clicked, this, &TMainForm1::CButton12Click);
    connect(AddButton(panel, "CButton13", tr("再生"), 11, {27, 50, 57, 46},
                      tr(" プレビュー画面の表示")),
            &OvalButton::clicked, this, &TMainForm1::CButton13Click);

    // The model is attached in connectIntake; until then the view is empty.
    m_sourceList = Placed(new SourceListView(panel), QStringLiteral("ListBox1"), {88, 10, 340, 92},
                          tr(" 変換対象ファイル"));

    // QT_TR_NOOP only marks the text; AddLeadingLabel translates it, and it also needs the
    // untranslated text for the width.
    m_destinationMode = AddLabelledList(panel, m_options.C1_02, {"L0_02", QT_TR_NOOP("保存先 ："), {42, 110},
                                                                 {88, 104, 142, 19}, tr(" 動画ﾌｧｲﾙの保存先")});
    // Kept so that C1_02Change can grey this label together with the folder field.
    m_folderLabel = AddLeadingLabel(panel, "L0_03", QT_TR_NOOP("ﾌｫﾙﾀﾞ ："), {246, 110});
    m_folder = Placed(new FolderField(panel), QStringLiteral("C1_03"), {286, 104, 142, 19},
                      tr(" 保存先のﾌｫﾙﾀﾞ"));
    m_presets = AddLabelledList(panel, m_options.C2_00, {"L1_00", QT_TR_NOOP("おまかせ ："), {33, 138},
                                                         {88, 134, 340, 19}, tr(" おまかせ設定")});
}

void TMainForm1::buildAudioPanel(QWidget *panel)
{
    AddCaption(panel, "dxfLabel1", tr("音声設定"), 15, Rgb(0xC4FFFF), {2, 8, 20, 70});
    AddBevel(panel, "Bevel2", {22, 6, 205, 28});
    AddBevel(panel, "Bevel5", {22, 38, 205, 48});
    AddBevel(panel, "Bevel6", {230, 6, 205, 48});
    // Each row pairs a window member with an option-list member. A new audio list needs a row here
    // and an entry in runChangeHandler and chainTabOrder, which list the boxes separately.
    const struct
    {
        OptionListBox *TMainForm1::*box;
        OptionList OptionSet::*list;
        LabelledPlace at;
    } lists[] = {
        {&TMainForm1::m_format, &OptionSet::C3_01,
         {"L2_01", QT_TR_NOOP("ﾌｧｲﾙ形式 ："), {28, 14}, {88, 10, 132, 19}, tr(" 音声のﾌｧｲﾙ形式(ｺｰﾃﾞｯｸ)")}},
        {&TMainForm1::m_channels, &OptionSet::C3_04,
         {"L3_04", QT_TR_NOOP("ﾁｬﾝﾈﾙ ："), {42, 42}, {88, 42, 132, 19}, tr(" 音声のﾁｬﾝﾈﾙ")}},
        {&TMainForm1::m_volume, &OptionSet::C3_05,
         {"L3_05", QT_TR_NOOP("音量補正 ："), {31, 66}, {88, 62, 132, 19}, tr(" 音声のﾎﾞﾘｭｰﾑ")}},
        {&TMainForm1::m_sampleRate, &OptionSet::C3_03,
         {"L3_03", QT_TR_NOOP("ｻﾝﾌﾟﾙﾚｰﾄ ："), {236, 14}, {296, 10, 132, 19}, tr(" 音声のｻﾝﾌﾟﾙﾚｰﾄ")}},
        {&TMainForm1::m_bitRate, &OptionSet::C3_02,
         {"L3_02", QT_TR_NOOP("ﾋﾞｯﾄﾚｰﾄ ："), {245, 34}, {296, 30, 132, 19}, tr(" 音声のﾋﾞｯﾄﾚｰﾄ")}},
    };
    // The pointer-to-member syntax assigns each built box to its TMainForm1 field and binds it to
    // the matching list in m_options.
    for (const auto &[box, list, at] : lists)
        this->*box = AddLabelledList(panel, m_options.*list, at);

    AddBevel(panel, "Bevel8", {230, 58, 205, 28});
    m_keepTags = Placed(new QCheckBox(panel), QStringLiteral("CheckBox6"), {236, 66, 12, 12},
                        tr(" 元のﾌｧｲﾙのｼﾞｬｹｯﾄ画像と曲情報(ﾀｸﾞ)を変換後のﾌｧｲﾙに引き継ぎます"));
    // The label is a separate widget placed right of the 12 px check box, so clicking the text
    // does not toggle the box.
    AddLabel(panel, "L3_06", tr("ｼﾞｬｹｯﾄ画像とﾀｸﾞを保持"), 11, {254, 67});
}

void TMainForm1::buildOptionPanel(QWidget *panel)
{
    AddCaption(panel, "dxfLabel2", tr("オプション"), 12, Rgb(0xFFFF80), {2, 2, 20, 82});
    AddBevel(panel, "Bevel7", {22, 6, 413, 24});
    AddBevel(panel, "Bevel11", {22, 30, 413, 46});
    m_multithread = new QCheckBox(panel);
    m_multithread->setObjectName(QStringLiteral("CheckBox1"));
    m_multithread->setGeometry(28, 12, 12, 12);
    AddLabel(panel, "L4_01",
             tr("ﾏﾙﾁｽﾚｯﾄﾞ高速変換 (ﾏﾙﾁｽﾚｯﾄﾞ対応CPU<Core2Duo等>以外はｴﾗｰになります)"), 11, {46, 13});
    m_rangeOn = new QCheckBox(panel);
    m_rangeOn->setObjectName(QStringLiteral("CheckBox5"));
    m_rangeOn->setGeometry(28, 36, 12, 12);
    AddLabel(panel, "L4_04",
             tr("変換範囲を指定する (音声/動画の尺を超えた範囲を指定するとｴﾗｰになります)"), 11, {46, 37});

    const QString startHint = tr(" 変換開始位置(時：分：秒単位)");
    const QString lengthHint = tr(" 変換終了位置(時：分：秒単位)");
    // Six unit texts in field order: the first three follow the start time, the last three the
    // length.
    const std::array<const char *, OptionSet::RangeFieldCount> unitTexts{
        QT_TR_NOOP("時"), QT_TR_NOOP("分"), QT_TR_NOOP("秒から"), QT_TR_NOOP("時"), QT_TR_NOOP("分"), QT_TR_NOOP("秒間")};
    for (int field = 0; field < OptionSet::RangeFieldCount; ++field) {
        // Start fields go at x 44, 104, 164 and length fields at 240, 300, 360. Field 4, for
        // example, gives 240 + 60 × 1 = 300, and its unit label goes at 344.
        const int left = field < 3 ? 44 + 60 * field : 240 + 60 * (field - 3);
        // Each field's maximum comes from RangeFieldMaximum. The object names run from C4_01_1 to
        // C4_01_6, one more than the index.
        m_rangeFields[field] = Placed(new SpinField(OptionSet::RangeFieldMaximum[field], panel),
                                      QStringLiteral("C4_01_%1").arg(field + 1), {left, 50, 40, 19},
                                      field < 3 ? startHint : lengthHint);
        m_rangeLabels[field] = AddLabel(panel, QStringLiteral("L4_04_%1").arg(field + 1),
                                        tr(unitTexts[field]), 11, {left + 44, 57});
    }
}

void TMainForm1::chainTabOrder()
{
    // Tab moves through this list in its order, each control chained to the one before it; a new
    // control must be inserted here to get a place.
    const QList<QWidget *> order{m_sourceList, m_destinationMode, m_folder,  m_presets,     m_channels,
                                 m_format,     m_sampleRate,      m_bitRate, m_volume,      m_keepTags, m_multithread,
                                 m_rangeOn,    m_rangeFields[0],  m_rangeFields[1], m_rangeFields[2],
                                 m_rangeFields[3], m_rangeFields[4], m_rangeFields[5]};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TMainForm1::connectRules()
{
    connect(&m_options.C1_02, &OptionList::changed, this, &TMainForm1::C1_02Change);
    connect(&m_options.C2_00, &OptionList::changed, this, &TMainForm1::C2_00Change);
    connect(&m_options.C3_01, &OptionList::changed, this, &TMainForm1::C3_01Change);
    connect(&m_options.C3_02, &OptionList::changed, this, &TMainForm1::C3_02Change);
    connect(&m_options.C3_03, &OptionList::changed, this, &TMainForm1::C3_03Change);
    connect(&m_options.C3_04, &OptionList::changed, this, &TMainForm1::C3_04Change);
    connect(&m_options.C3_05, &OptionList::changed, this, &TMainForm1::C3_05Change);
    connect(m_folder, &FolderField::changed, this, &TMainForm1::C1_03Change);
    connect(m_folder, &FolderField::settled, this, &TMainForm1::settleFolder);
    // The check boxes write straight into m_options; nothing else copies their state back.
    connect(m_multithread, &QCheckBox::toggled, this, [this](bool on) { m_options.C4_C1 = on; });
    connect(m_keepTags, &QCheckBox::toggled, this, [this](bool on) { m_options.C4_C6 = on; });
    connect(m_rangeOn, &QCheckBox::toggled, this, [this](bool on) {
        m_options.C4_C5 = on;
        CheckBox5Click();
    });
    for (int field = 0; field < OptionSet::RangeFieldCount; ++field)
        connect(m_rangeFields[field], &SpinField::changed, this, [this, field] { C4_01Change(field); });
    // Qt calls slots in the order they were connected, so these come after the lambdas above; the
    // option is already stored when followOptions reads it.
    connect(m_multithread, &QCheckBox::toggled, this, &TMainForm1::followOptions);
    connect(m_rangeOn, &QCheckBox::toggled, this, &TMainForm1::followOptions);
    // Verdicts arrive one row at a time, possibly long after the request.
    connect(&m_formats, &FormatCapabilities::verdictChanged, this, &TMainForm1::showFormatVerdict);
}

void TMainForm1::showOptions()
{
    // setChecked and setValue emit only on a change, so the handlers below are also called
    // directly. This way cues, enabled states and the folder hint match the options even when a
    // control already held the value.
    m_multithread->setChecked(m_options.C4_C1);
    m_rangeOn->setChecked(m_options.C4_C5);
    m_keepTags->setChecked(m_options.C4_C6);
    for (int field = 0; field < OptionSet::RangeFieldCount; ++field)
        m_rangeFields[field]->setValue(m_options.C4_01[field]);
    // The field must hold the path before C1_03Change reads it back into the options.
    m_folder->setPath(DisplayPath(m_options.C1_03));

    C1_02Change();
    C1_03Change();
    settleFolder();
    C3_01Change();
    C3_02Change();
    C3_03Change();
    C3_04Change();
    C3_05Change();
    CheckBox5Click();
    for (int field = 0; field < OptionSet::RangeFieldCount; ++field)
        C4_01Change(field);
}

QString TMainForm1::prompt() const
{
    return m_prompt->text();
}

void TMainForm1::C1_02Change()
{
    // Whether the folder field applies depends only on the destination mode's row index.
    const bool enabled = DestinationFolderEnabled(m_options.C1_02.itemIndex());
    m_folder->setEnabled(enabled);
    m_folderLabel->setEnabled(enabled);
    followOptions();
}

// The folder follows the text as it is typed, without its trailing
// separators; the field itself loses them only once the user is done with it
// (settleFolder), so that a typed "/" stays to be typed after.
void TMainForm1::C1_03Change()
{
    m_options.C1_03 = FolderFromField(m_folder->getPath(), m_options.C1_03);
    m_folder->setToolTip(DisplayPath(m_options.C1_03));
}

void TMainForm1::settleFolder()
{
    // This rewrites the field from the stored folder, so the field drops whatever FolderFromField
    // left out.
    m_folder->setPath(DisplayPath(m_options.C1_03));
}

void TMainForm1::listCue(OptionListBox *box)
{
    // The background colour depends only on the chosen row's index.
    box->setBackground(Rgb(ListCueColour(box->list().itemIndex())));
}

// Each audio list: its colour cue, and the format list's verdicts for the new choice.
void TMainForm1::C3_01Change() { listCue(m_format); followOptions(); }
void TMainForm1::C3_02Change() { listCue(m_bitRate); followOptions(); }
void TMainForm1::C3_03Change() { listCue(m_sampleRate); followOptions(); }
void TMainForm1::C3_04Change() { listCue(m_channels); followOptions(); }
void TMainForm1::C3_05Change() { listCue(m_volume); followOptions(); }

// The format list's verdicts follow the options as they are now, the chosen
// row's first. Nothing is tried before the stored settings are in.
void TMainForm1::followOptions()
{
    if (!m_activated)
        return;
    // The same EffectiveRow is used in showFormatVerdict and CButton10Click, so all three agree on
    // which row Go depends on.
    m_formats.hurry(EffectiveRow(m_options.C3_01));
    m_formats.follow(m_options);
}

// An unavailable row is greyed with the converter's reason as its hint; a Go
// that waits for the chosen row's verdict goes on once it is there.
void TMainForm1::showFormatVerdict(int row)
{
    const FormatVerdict verdict = m_formats.verdict(row);
    // The hint is cleared for every state other than Unavailable, Pending included.
    m_format->setRowHint(row, verdict.state == FormatState::Unavailable ? UnavailableFormatHint(verdict.reason) : QString());
    // Only a decided verdict for the row now chosen resumes Go. If the user switched format
    // meanwhile, EffectiveRow gives the new row and an old row's verdict is ignored. The
    // re-entered CButton10Click clears m_goWaiting before checking again.
    if (m_goWaiting && row == EffectiveRow(m_options.C3_01) && verdict.state != FormatState::Pending)
        CButton10Click();
}

void TMainForm1::C4_01Change(int field)
{
    const int value = m_rangeFields[field]->getValue();
    m_options.C4_01[field] = value;
    // The colour cue depends on the value alone.
    m_rangeFields[field]->setBackground(Rgb(TimeCueColour(value)));
    followOptions();
}

void TMainForm1::CheckBox5Click()
{
    const bool enabled = m_rangeOn->isChecked();
    for (int field = 0; field < OptionSet::RangeFieldCount; ++field) {
        // Labels are greyed with the fields; the stored values are kept while the range is off.
        m_rangeFields[field]->setEnabled(enabled);
        m_rangeLabels[field]->setEnabled(enabled);
    }
}

void TMainForm1::CButton4Click()
{
    ShowInformation(this, m_files);
}

void TMainForm1::CButton3Click()
{
    openWithDesktop(QUrl::fromLocalFile(m_files.readmeFile), DisplayPath(PathFromQt(m_files.readmeFile)));
}

void TMainForm1::CButton13Click()
{
    // Each selected row is opened separately; the view's row number indexes the intake's source
    // list directly.
    const QModelIndexList selected = m_sourceList->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected) {
        const std::filesystem::path &source = m_intake.sources().path(index.row());
        openWithDesktop(LocalFileUrl(source), DisplayPath(source));
    }
}

// A file the desktop cannot open is said in a box, with the opener's words.
void TMainForm1::openWithDesktop(const QUrl &url, const QString &name)
{
    // The callback may come after the window is gone; the QPointer then reads null and no box is
    // shown.
    OpenWithDesktop(url, [window = QPointer(this), name](const QString &words) {
        if (window)
            Notify(window, tr("%1 を開けませんでした。\nこの種類のﾌｧｲﾙを開くﾌﾟﾛｸﾞﾗﾑが見つかりません。").arg(name), words,
                   QMessageBox::Warning);
    });
}

void TMainForm1::connectIntake()
{
    m_sourceList->setModel(&m_intake.sources());
    connect(&m_intake, &SourceIntake::promptChanged, m_prompt, &ShadowLabel::setText);
    connect(&m_intake, &SourceIntake::goEnabledChanged, m_go, &QWidget::setEnabled);
}

void TMainForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The base class runs first. Shows after the first one, after a minimise for example, reach
    // FormActivate too, which returns at once.
    FormActivate();
}

// Once, when the window first shows: the starting options, then the command
// line's sources. Later activations change nothing.
void TMainForm1::FormActivate()
{
    if (m_activated)
        return;
    // This is set before showOptions, so that the followOptions calls it makes really request
    // trials.
    m_activated = true;
    // A settings file that cannot be loaded gives an empty IniFile, so the starting options come
    // from the preset file and defaults.
    LoadStartingOptions(m_options, &m_presetFile, IniFile::load(m_files.settingsFile).value_or(IniFile()),
                        m_files.applicationFolder);
    // This comes after the load, because the position is one of the loaded options.
    placeWindow();
    showOptions();
    // The sources come last, once the options and window are in place.
    m_intake.takePaths(m_commandLineSources);
}

// The stored position, unless it would leave the window on no screen at all.
void TMainForm1::placeWindow()
{
    QList<QRect> screens;
    // Available geometry excludes each screen's panels and docks.
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    move(PlaceOnScreens(m_options.position, size(), screens));
}

// Writes the settings; the window stays open when they cannot be written.
bool TMainForm1::FormClose()
{
    const QString failure = saveSettings();
    // A null string from saveSettings means the settings were written.
    if (failure.isNull())
        return true;
    ShowErrorBox(failure, this);
    return false;
}

// The window's position and options into the settings file; why that failed,
// or null text.
QString TMainForm1::saveSettings()
{
    // The position is taken at save time, so a window moved after start is stored where it now
    // stands.
    m_options.position = pos();
    try {
        SaveSettingsFile(m_files.settingsFile, m_options);
    } catch (const Failure &failure) {
        return failure.message();
    }
    return {};
}

void TMainForm1::TakeDroppedFiles(const QList<QUrl> &urls)
{
    m_intake.takePaths(PathsFromUrls(urls));
}

void TMainForm1::C2_00Change()
{
    // ApplyPreset calls back for each list it changes, so each list's cue follows. followOptions
    // then runs once for the whole preset.
    ApplyPreset(m_options, [this](OptionList &list) { runChangeHandler(list); });
    followOptions();
}

void TMainForm1::runChangeHandler(OptionList &list)
{
    for (OptionListBox *box : {m_format, m_bitRate, m_sampleRate, m_channels, m_volume}) {
        // Lists are matched by address, so only the box bound to that very OptionList is
        // recoloured.
        if (&box->list() == &list)
            listCue(box);
    }
}

void TMainForm1::CButton1Click()
{
    close();
}

void TMainForm1::endOnRequest()
{
    // Without a run the program ends now. Otherwise the run is cancelled and runFinished ends it,
    // because m_endAfterRun is set.
    if (!isRunning()) {
        endNow();
        return;
    }
    m_endAfterRun = true;
    m_run->cancel();
}

// No box may wait for an answer here: nobody may be there to give it.
void TMainForm1::endNow()
{
    // A failed save goes to standard error instead of a box.
    if (const QString failure = saveSettings(); !failure.isNull())
        std::fprintf(stderr, "sorvane-request: %s\n", failure.toLocal8Bit().constData());
    // readyToEnd is emitted even when the save failed.
    Q_EMIT readyToEnd();
}

// Go: a format the converter does not write is refused with its reason and
// nothing is converted; while that is still being tried, Go waits for it.
void TMainForm1::CButton10Click()
{
    // Nothing to convert or a run already going: Go does nothing.
    if (m_intake.sources().count() == 0 || isRunning())
        return;
    // This is cleared first, so a Go refused below, or one that runs, does not fire again on a
    // later verdict.
    m_goWaiting = false;
    if (const OptionList *unchosen = ListToChooseBeforeRun(m_options)) {
        QApplication::beep();
        // This works because AddList named each list box after its option list.
        findChild<QWidget *>(unchosen->name())->setFocus(Qt::OtherFocusReason);
        // Go while the format list has no row (as at a first start, before
        // there is a settings file): the run would copy every source unchanged.
        Notify(this, tr("ﾌｧｲﾙ形式が選ばれていません。一覧から選んでから、もう一度 Ｇｏ！ボタンを押してください。"), {},
               QMessageBox::Warning);
        return;
    }
    // This requests trials for the options as they are now, and hurries the chosen row, before its
    // verdict is read.
    followOptions();
    const int row = EffectiveRow(m_options.C3_01);
    const FormatVerdict verdict = m_formats.verdict(row);
    // When waiting, the busy cursor shows and this returns; showFormatVerdict calls back here once
    // the row is decided.
    m_goWaiting = RunOnFormatOf(verdict) == RunOnFormat::Wait;
    if (m_goWaiting) {
        setCursor(Qt::BusyCursor);
        return;
    }
    // This restores the cursor after a wait that has now ended.
    unsetCursor();
    if (RunOnFormatOf(verdict) == RunOnFormat::Refused) {
        QApplication::beep();
        Notify(this, UnavailableFormatMessage(m_options.C3_01, row, verdict), {}, QMessageBox::Warning);
        return;
    }
    m_progress = new TProgressForm1(this);
    // The bar counts sources; followEarliestConversion moves it to the running source's index.
    m_progress->setMaximum(m_intake.sources().count());
    m_progress->setPosition(0);
    m_progress->show();
    m_progress->startPolling();
    // The progress window's cancel goes to stopRequested, which stops one conversion or, while
    // measuring, the whole run.
    connect(m_progress, &TProgressForm1::cancelRequested, this, &TMainForm1::stopRequested);
    // The main window is disabled and drops are refused until runFinished undoes both.
    setEnabled(false);
    m_intake.setRefusingDrops(true);

    // -1 matches no index, so the first running conversion always updates the progress window.
    m_followed = -1;
    m_run = std::make_unique<BatchRun>(m_options, m_intake.sources().paths(), ConversionsAtOnce(m_options));
    connect(m_run.get(), &BatchRun::sourceStarted, this, &TMainForm1::followEarliestConversion);
    connect(m_run.get(), &BatchRun::sourceEnded, this, &TMainForm1::followEarliestConversion);
    connect(m_run.get(), &BatchRun::progressed, this, &TMainForm1::showRunProgress);
    // runFinished also restores the window, so it must stay connected for the run to end cleanly.
    connect(m_run.get(), &BatchRun::finished, this, &TMainForm1::runFinished);
    m_run->start();
    m_desktop.showProgress(0);
}

// The progress window shows the earliest running conversion in list order;
// when none runs, it keeps what it shows.
void TMainForm1::followEarliestConversion()
{
    const std::vector<RunningConversion> running = m_run->running();
    // For example, with indices 3 and 5 running, 3 is shown; once 3 ends, 5 becomes the front and
    // is shown. While 3 keeps running, nothing is redone.
    if (running.empty() || running.front().index == m_followed)
        return;
    const RunningConversion &earliest = running.front();
    m_followed = earliest.index;
    m_progress->setPosition(earliest.index);
    m_progress->setNames(NamesLine(earliest.item.SourcePath, earliest.item.OutputPath));
    m_progress->setPollPaths(earliest.item.SourcePath, earliest.item.PartialPath);
}

// The progress window's hint: every running conversion and the run's time left.
void TMainForm1::showRunProgress()
{
    // During measuring, the names line shows what has been measured so far instead of file names.
    if (m_run->measuring())
        m_progress->setNames(MeasuringText(m_run->measured()));
    m_progress->setToolTip(ProgressHint(m_run->running(), m_run->fraction(), m_run->timeLeft()));
    m_desktop.showProgress(m_run->fraction());
}

void TMainForm1::stopRequested()
{
    // While measuring, a stop cancels everything, since no output exists yet.
    if (m_run && m_run->measuring()) {
        m_run->cancel(); // nothing is converted yet: the run ends
        return;
    }
    // Otherwise only the conversion shown in the progress window is asked to stop. When it cannot
    // be stopped, the user hears and sees why.
    if (m_run && m_run->requestStop(m_followed))
        return;
    QApplication::beep();
    Notify(nullptr, StopFailedMessage()); // the main window is disabled; the progress window goes at the end
}

void TMainForm1::runFinished(const BatchReport &report)
{
    // The end goes unseen when none of the program's windows is active and no one asked it to close.
    m_desktop.ended(report, !m_closeAfterRun && !m_endAfterRun && !QApplication::activeWindow());
    // Polling stops before the progress window is handed to deleteLater.
    m_progress->stopPolling();
    m_progress->deleteLater();
    m_run.release()->deleteLater(); // its own signal is still being delivered
    m_intake.setRefusingDrops(false);
    setEnabled(true);
    // Both flags are cleared here so the next run starts with none set. Ending takes precedence
    // over closing.
    const bool closeNow = std::exchange(m_closeAfterRun, false);
    if (std::exchange(m_endAfterRun, false)) {
        endNow();
        return;
    }
    if (closeNow) {
        close();
        return;
    }

    // A missing converter or a general error returns early, so neither the orphan question nor the
    // end prompt follows.
    if (report.converterMissing) {
        Notify(this, ConverterNotFoundMessage(), {}, QMessageBox::Warning);
        return;
    }
    if (!report.generalError.isEmpty()) {
        QApplication::beep();
        Notify(this, report.generalError, EndReportDetails(report));
        return;
    }
    // Failures of single files do not return: the sync and orphan reports and the end prompt still
    // follow.
    if (!report.failures.isEmpty()) {
        QApplication::beep();
        Notify(this, UnsupportedFilesMessage(), EndReportDetails(report));
    }
    if (report.syncRecordDamaged)
        Notify(this, SyncRecordDamagedMessage(), {}, QMessageBox::Warning);
    if (!report.orphans.empty())
        askToRemoveOrphans(report.orphans);
    // The final beep and end prompt come on every path that reaches here.
    QApplication::beep();
    m_intake.setPrompt(EndText());
}

// The folder-sync mode's outputs whose sources are gone go only when the
// user says so; No is the default.
void TMainForm1::askToRemoveOrphans(const std::vector<std::filesystem::path> &orphans)
{
    QStringList names;
    for (const std::filesystem::path &orphan : orphans)
        names.append(DisplayPath(orphan));
    // The box is non-modal to the program: runFinished returns while the question is still shown.
    auto *box = new QMessageBox(QMessageBox::Question, ApplicationTitle, RemoveOrphansQuestion(orphans.size()),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("RemoveOrphans"));
    box->setDefaultButton(QMessageBox::No);
    box->setDetailedText(names.join(u'\n'));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The orphan list is captured by value, so the answer works after runFinished has returned.
    // The destination folder is read from the options when the user answers.
    connect(box, &QMessageBox::finished, this, [this, orphans](int answer) {
        if (answer == QMessageBox::Yes)
            PruneSyncOrphans(m_options.C1_03, orphans);
    });
    box->open();
}

// Saves the four audio lists' choices as a new preset under a typed name.
void TMainForm1::CButton11Click()
{
    // Each step blocks in its own event loop, so the steps come strictly one after another.
    Tell(this, PresetText::SaveAnnouncement());
    QInputDialog input(this);
    input.setWindowTitle(PresetText::NameDialogCaption());
    input.setLabelText(PresetText::NameDialogPrompt());
    input.setOkButtonText(QStringLiteral("OK"));
    input.setCancelButtonText(tr("キャンセル"));
    // The length limit reaches the dialog's own line edit, found as its child.
    input.findChild<QLineEdit *>()->setMaxLength(PresetText::NameMaxLength);
    // Cancel gives a null name, which still goes to SavePreset instead of returning here.
    const QString name = input.exec() == QDialog::Accepted ? input.textValue() : QString();
    try {
        // A false result is reported as an empty name; a thrown Failure is shown with its message.
        if (!SavePreset(m_presetFile, m_options, name)) {
            Tell(this, PresetText::EmptyName());
            return;
        }
    } catch (const Failure &failure) {
        ShowErrorBox(failure.message(), this);
        return;
    }
    Tell(this, PresetText::Saved());
}

void TMainForm1::CButton12Click()
{
    m_intake.clear();
}

void TMainForm1::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // A drag is accepted only if at least one URL is a local file.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void TMainForm1::dropEvent(QDropEvent *event)
{
    // dragEnterEvent has already filtered the drag, so the drop is always accepted here.
    event->acceptProposedAction();
    TakeDroppedFiles(event->mimeData()->urls());
}

void TMainForm1::closeEvent(QCloseEvent *event)
{
    // Closing during a run is deferred: the run is cancelled, and runFinished calls close() again,
    // which then reaches FormClose.
    if (isRunning()) {
        event->ignore();
        m_closeAfterRun = true;
        m_run->cancel();
        return;
    }
    // If the settings cannot be saved, the close is refused and the window stays open after the
    // error box.
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

} // namespace sorvane
