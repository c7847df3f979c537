/*
 * The page lets the user choose the gas ECU or the OBD adapter, lists the update files found for
 * that device, and runs a firmware update through the bootloader module while showing its
 * progress. Choosing a device asks the logic to reconfigure the modules, and UpdateUI then fills
 * the device grid; when the page is active it also has ReloadFileInfo rescan the data folders and
 * RefreshFileInfo rebuild the file grid. Each file row stores a raw pointer to a TUpdateFile owned
 * by FUpdateFiles or FExtraFiles. BtBUpdateFirmwareClick checks and confirms the file, stops the
 * logic's timer thread and starts the run. A 50 ms timer then polls the bootloader until it
 * finishes, and TimerUpdateTimer and EndRun restore the device and the page.
 */
#include "ui/pages/update/page_device_update.h"

#include "devices/adapter/module.h"
#include "devices/bootloader/module.h"
#include "devices/ecu/identity.h"
#include "devices/ecu/module.h"
#include "framework/firmware_version.h"
#include "framework/manager.h"
#include "platform/tick_counter.h"
#include "services/app_config.h"
#include "services/common.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace w5 {

namespace {

// The page's starting size; the vertical layout built on it places the children.
constexpr int kDesignWidth = 796, kDesignHeight = 407;
// N_ only marks the texts; RetranslateUI passes each one through Gettext, so the headers follow a
// change of language. Both arrays hold four entries, matching the four cells SetRow fills.
const char* const kDeviceColumns[] = {N_("Device"), N_("Release date"), N_("Firmware"), N_("Bootloader")};
const char* const kFileColumns[] = {N_("Device"), N_("Release date"), N_("Firmware"), N_("Information")};
// The columns' shares of a grid's width, in per cent.
constexpr int kColumnShare[] = {34, 24, 18, 24};
// The extensions the file dialog's filters stand for, in their order.
const char* const kFilterExtensions[] = {"*.up4", "*.us4", "*.uw5", "*.upy"};

// Builds a read-only grid with one row and four columns, in which only a whole row can be
// selected; the device grid then turns selection off.
QTableWidget* MakeGrid(QWidget* parent, const QString& name) {
    auto* grid = new QTableWidget(1, 4, parent);
    grid->setObjectName(name);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setHighlightSections(false);
    return grid;
}

// Writes all four cells of a row and creates the items on first use. texts.value(c) gives an empty
// string past the end of the list, so passing an empty list blanks the row.
void SetRow(QTableWidget* grid, int row, const QStringList& texts) {
    for (int c = 0; c < 4; ++c) {
        QTableWidgetItem* item = grid->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            grid->setItem(row, c, item);
        }
        item->setText(texts.value(c));
    }
}

// Whether `name` ends in the extension of `pattern` ("*.up4"), whatever the case of either.
bool HasExtension(const QString& name, const QString& pattern) {
    // "*.up4" gives ".up4". An empty pattern or a bare "*." gives an extension of at most one
    // character, and that matches no name.
    const QString extension = pattern.mid(pattern.lastIndexOf(QLatin1Char('.')));
    return extension.size() > 1 && name.endsWith(extension, Qt::CaseInsensitive);
}

} // namespace

// OnShowStatusLabels is set only when there is a logic; it is handed to the bootloader module when
// a run starts. The controls must exist before RetranslateUI sets their texts.
TPageDeviceUpdate::TPageDeviceUpdate(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module, TModuleBootloader* Boot)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module), FBoot(Boot) {
    setObjectName(QStringLiteral("PageDeviceUpdate"));
    setWindowTitle(QStringLiteral("PageDeviceUpdate"));
    if (FLogic) OnShowStatusLabels = [this] { FLogic->ShowStatusLabels(); };
    BuildControls();
    RetranslateUI();
}

TPageDeviceUpdate::~TPageDeviceUpdate() = default;

// The first four entries are in the order of kFilterExtensions, and BtBUpdateOpenFileClick picks
// the preselected filter by that index. The last entry, all files, has no entry there.
QStringList TPageDeviceUpdate::FileFilters() {
    return {Gettext("GAS ECU update files (*.up4)"), Gettext("GAS ECU update files (*.us4)"),
            Gettext("GAS ECU update files (*.uw5)"), Gettext("Adapter update files (*.upy)"),
            Gettext("All files (*.*)")};
}

// Builds the selector row, the service banner, both grids, the progress panel and the buttons. It
// ends by putting the buttons in their idle state and creating the polling timer, which is not
// started here.
void TPageDeviceUpdate::BuildControls() {
    QWidget* page = PnlPage();
    page->resize(kDesignWidth, kDesignHeight);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* top = new QHBoxLayout;
    FRbGDeviceSelect = new QGroupBox(page);
    FRbGDeviceSelect->setObjectName(QStringLiteral("RbGDeviceSelect"));
    auto* select = new QHBoxLayout(FRbGDeviceSelect);
    FRdBSelectGasEcu = new QRadioButton(FRbGDeviceSelect);
    FRdBSelectGasEcu->setObjectName(QStringLiteral("RdBSelectGasEcu"));
    // The gas ECU is checked by default. UpdateUI later checks whichever button matches the device
    // the bootloader module points at.
    FRdBSelectGasEcu->setChecked(true);
    FRdBSelectAdapter = new QRadioButton(FRbGDeviceSelect);
    FRdBSelectAdapter->setObjectName(QStringLiteral("RdBSelectAdapter"));
    FRdBSelectAdapter->hide(); // until the adapter has answered
    select->addWidget(FRdBSelectGasEcu);
    select->addWidget(FRdBSelectAdapter);
    top->addWidget(FRbGDeviceSelect);
    top->addStretch();
    FBtBService = new QPushButton(page);
    FBtBService->setObjectName(QStringLiteral("BtBService"));
    FBtBService->hide();
    FChBFastUpdate = new QCheckBox(page);
    FChBFastUpdate->setObjectName(QStringLiteral("ChBFastUpdate"));
    FChBFastUpdate->hide();
    top->addWidget(FChBFastUpdate);
    top->addWidget(FBtBService);
    layout->addLayout(top);
    // Both radio buttons go through SelectDevice with their module's name. A click does nothing if
    // that module is absent.
    connect(FRdBSelectGasEcu, &QRadioButton::clicked, this, [this] {
        if (FModule) SelectDevice(FModule->ModuleName());
    });
    connect(FRdBSelectAdapter, &QRadioButton::clicked, this, [this] {
        if (FAdapter) SelectDevice(FAdapter->ModuleName());
    });

    FPnlServiceModeStatus = new QLabel(page);
    FPnlServiceModeStatus->setObjectName(QStringLiteral("PnlServiceModeStatus"));
    FPnlServiceModeStatus->setAlignment(Qt::AlignCenter);
    // The banner starts hidden. UpdateUI shows it while the selected device reports service mode.
    FPnlServiceModeStatus->setStyleSheet(QStringLiteral("background: #FF4040; color: white; font-weight: bold; padding: 4px;"));
    FPnlServiceModeStatus->hide();
    layout->addWidget(FPnlServiceModeStatus);

    auto* middle = new QHBoxLayout;
    auto* grids = new QVBoxLayout;
    FStGDeviceInfo = MakeGrid(page, QStringLiteral("StGDeviceInfo"));
    FStGDeviceInfo->setSelectionMode(QAbstractItemView::NoSelection);
    FStGDeviceInfo->setFocusPolicy(Qt::NoFocus);
    // The fixed height is the header's height plus 32 pixels, which leaves room for the single
    // device row.
    FStGDeviceInfo->setFixedHeight(FStGDeviceInfo->horizontalHeader()->sizeHint().height() + 32);
    FStGFileInfo = MakeGrid(page, QStringLiteral("StGFileInfo"));
    FStGFileInfo->setMouseTracking(true);
    // Hovering a row names its file; pressing on it shows the whole path.
    connect(FStGFileInfo, &QTableWidget::cellEntered, this, [this](int row, int) {
        if (const QTableWidgetItem* item = FStGFileInfo->item(row, 0)) {
            // RefreshFileInfo stores the row's TUpdateFile pointer as a quintptr under UserRole in
            // column 0. The empty placeholder row has no such data, so this yields null and the
            // tooltip is cleared. While a mouse button is held, the tooltip shows the full path
            // instead of the name.
            auto* file = reinterpret_cast<TUpdateFile*>(item->data(Qt::UserRole).value<quintptr>());
            FStGFileInfo->setToolTip(file ? (QApplication::mouseButtons() != Qt::NoButton ? file->FullPath : file->Name())
                                          : QString());
        }
    });
    connect(FStGFileInfo, &QTableWidget::cellPressed, this, [this](int row, int) {
        if (const QTableWidgetItem* item = FStGFileInfo->item(row, 0))
            if (auto* file = reinterpret_cast<TUpdateFile*>(item->data(Qt::UserRole).value<quintptr>()))
                FStGFileInfo->setToolTip(file->FullPath);
    });
    // The filter receives the grids' resize events, so the column widths follow each viewport.
    FStGDeviceInfo->installEventFilter(this);
    FStGFileInfo->installEventFilter(this);
    grids->addWidget(FStGDeviceInfo);
    // A stretch of 1 gives the file grid all the spare height; the device grid keeps its fixed
    // height.
    grids->addWidget(FStGFileInfo, 1);
    middle->addLayout(grids, 1);
    FPnlService = new QLabel(page);
    FPnlService->setObjectName(QStringLiteral("PnlService"));
    FPnlService->hide();
    middle->addWidget(FPnlService);
    // The service button only toggles the panel. Both start hidden, and nothing in this page shows
    // the button.
    connect(FBtBService, &QPushButton::clicked, this, [this] { FPnlService->setVisible(!FPnlService->isVisible()); });
    layout->addLayout(middle, 1);

    FPnlUpdateProgress = new QWidget(page);
    FPnlUpdateProgress->setObjectName(QStringLiteral("PnlUpdateProgress"));
    auto* progress = new QHBoxLayout(FPnlUpdateProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    FPrBUpdateProcess = new QProgressBar(FPnlUpdateProgress);
    FPrBUpdateProcess->setObjectName(QStringLiteral("PrBUpdateProcess"));
    FPrBUpdateProcess->setTextVisible(false);
    FPrBUpdateProcess->setValue(0);
    FLblUpdatePercent = new QLabel(FPnlUpdateProgress);
    FLblUpdatePercent->setObjectName(QStringLiteral("LblUpdatePercent"));
    FLblUpdateElapsedTime = new QLabel(FPnlUpdateProgress);
    FLblUpdateElapsedTime->setObjectName(QStringLiteral("LblUpdateElapsedTime"));
    progress->addWidget(FPrBUpdateProcess, 1);
    progress->addWidget(FLblUpdatePercent);
    progress->addWidget(FLblUpdateElapsedTime);
    // The panel stays hidden until ShowProgress first runs and is hidden again by EndRun.
    FPnlUpdateProgress->hide();
    layout->addWidget(FPnlUpdateProgress);

    auto* buttons = new QHBoxLayout;
    FBtBUpdateOpenFile = new QPushButton(page);
    FBtBUpdateOpenFile->setObjectName(QStringLiteral("BtBUpdateOpenFile"));
    FBtBUpdateCancel = new QPushButton(page);
    FBtBUpdateCancel->setObjectName(QStringLiteral("BtBUpdateCancel"));
    FBtBUpdateFirmware = new QPushButton(page);
    FBtBUpdateFirmware->setObjectName(QStringLiteral("BtBUpdateFirmware"));
    for (QPushButton* b : {FBtBUpdateOpenFile, FBtBUpdateCancel, FBtBUpdateFirmware}) b->setMinimumSize(140, 32);
    buttons->addWidget(FBtBUpdateOpenFile);
    buttons->addStretch();
    buttons->addWidget(FBtBUpdateCancel);
    buttons->addWidget(FBtBUpdateFirmware);
    layout->addLayout(buttons);
    connect(FBtBUpdateFirmware, &QPushButton::clicked, this, [this] { BtBUpdateFirmwareClick(); });
    connect(FBtBUpdateCancel, &QPushButton::clicked, this, [this] { BtBUpdateCancelClick(); });
    connect(FBtBUpdateOpenFile, &QPushButton::clicked, this, [this] { BtBUpdateOpenFileClick(); });
    // Idle state: Update and Additional updates are usable and Cancel is hidden. This also clears
    // FRunOnScreen.
    SetButtonsRunning(false);

    FTimerUpdate = new QTimer(this);
    FTimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));
    // The timer polls the bootloader every 50 ms. It is started only after BeginUpdate succeeds
    // and is stopped once the run reports it has finished.
    FTimerUpdate->setInterval(50);
    connect(FTimerUpdate, &QTimer::timeout, this, [this] { TimerUpdateTimer(); });
}

// Sets every translatable text. Called from the constructor and whenever the language changes, so
// it must leave a run's progress figures alone.
void TPageDeviceUpdate::RetranslateUI() {
    QStringList device, files;
    for (const char* c : kDeviceColumns) device << Gettext(c);
    for (const char* c : kFileColumns) files << Gettext(c);
    FStGDeviceInfo->setHorizontalHeaderLabels(device);
    FStGFileInfo->setHorizontalHeaderLabels(files);
    FRdBSelectGasEcu->setText(Gettext("GAS ECU"));
    FRdBSelectAdapter->setText(Gettext("OBD Adapter"));
    FPnlServiceModeStatus->setText(Gettext("Service device - update unavailable!"));
    FBtBUpdateFirmware->setText(Gettext("Update"));
    FBtBUpdateCancel->setText(Gettext("Cancel update"));
    FBtBUpdateOpenFile->setText(Gettext("Additional updates..."));
    FBtBService->setText(Gettext("SERVICE"));
    FChBFastUpdate->setText(Gettext(".FastUpd."));
    static_cast<QLabel*>(FPnlService)->setText(Gettext("(for future use)"));
    // A run on screen keeps its figures (the restore question after it shows them still).
    if (!FRunOnScreen) {
        FLblUpdatePercent->setText(QStringLiteral("(0%)"));
        FLblUpdateElapsedTime->setText(Gettext("Elapsed time:"));
    }
}

// Only watches resizes of the two grids. The event is always passed on to the base class, so it is
// never consumed here.
bool TPageDeviceUpdate::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Resize && (Watched == FStGDeviceInfo || Watched == FStGFileInfo))
        UpdateControlSize(static_cast<QWidget*>(Watched));
    return TBasePage::eventFilter(Watched, Event);
}

// Resizes both grids, whichever one was resized, so the widget argument is not used. Example: a
// 333-pixel viewport gives 113, 79 and 59 pixels (the division truncates), so 251 are used and the
// last column gets the remaining 82.
void TPageDeviceUpdate::UpdateControlSize(QWidget*) {
    for (QTableWidget* grid : {FStGDeviceInfo, FStGFileInfo}) {
        const int width = grid->viewport()->width();
        int used = 0;
        for (int c = 0; c < 3; ++c) {
            grid->setColumnWidth(c, width * kColumnShare[c] / 100);
            used += grid->columnWidth(c);
        }
        grid->setColumnWidth(3, std::max(width - used, 0)); // the rest, so the row is filled
    }
}

// A data folder set explicitly takes precedence. Without a logic, the stored value is returned
// even if it is empty. Used as the folder the file dialog opens in.
QString TPageDeviceUpdate::DataFolder() const {
    if (!FDataFolder.isEmpty() || !FLogic) return FDataFolder;
    return FLogic->Cfg().ProgramDataDir();
}

// Returns the folders ReloadFileInfo scans, in order, with paths compared after cleanPath. An
// explicit FDataFolder replaces the whole list.
QStringList TPageDeviceUpdate::DataFolders() const {
    if (!FDataFolder.isEmpty() || !FLogic) return {FDataFolder};
    QStringList out;
    // The user's data folder as the program set it up holds the backups; file dialogs move
    // ProgramDataDir, not it.
    const QString user = QDir::cleanPath(FLogic->Cfg().BackupsDir() + QStringLiteral("/.."));
    // The backups' parent folder comes first, then the program data folder, then the default one.
    // A duplicate after cleaning, such as the same folder written with a trailing slash, is listed
    // once, and an empty entry is skipped.
    for (const QString& dir : {user, FLogic->Cfg().ProgramDataDir(), FLogic->Cfg().DefaultDataDir()}) {
        const QString clean = QDir::cleanPath(dir);
        if (!dir.isEmpty() && !out.contains(clean)) out << clean;
    }
    return out;
}

// The OnBeep hook replaces the system beep when it is set.
void TPageDeviceUpdate::Beep() {
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

QString TPageDeviceUpdate::FamilyText(int Code) const { return TDeviceInfo::GetProductFamilyString(Code); }

// True only when the bootloader module points at the adapter's own info object. The test compares
// addresses, not contents.
bool TPageDeviceUpdate::AdapterSelected() const { return FAdapter && FBoot && FBoot->Device() == &FAdapter->Info(); }

// Names the device as "family - product type", using the adapter's name tables when Info is the
// adapter's object and the ECU identity's tables otherwise.
QString TPageDeviceUpdate::DeviceText(TDeviceInfo& Info) const {
    const bool adapter = FAdapter && &Info == &FAdapter->Info();
    // The lock is held until return, so the family, product and type are read as one consistent
    // set.
    std::lock_guard lock(TVariable::AtomicSection());
    const int product = Info.TesterProductName()->IntValue(), type = Info.TesterApplicationType()->IntValue();
    return Format(QStringLiteral("%s - %s %s"),
                  {FamilyText(Info.BootCompatAppFamily()->IntValue()),
                   adapter ? TModuleAdapter::GetProductNameString(product, false)
                           : TIdentityW5::GetProductNameString(product, false),
                   adapter ? TModuleAdapter::GetApplicationTypeString(type, false)
                           : TIdentityW5::GetApplicationTypeString(type, false)});
}

// During a run the modules are left as they are, but the page is still refreshed. Without a logic,
// UpdateUI returns at once.
void TPageDeviceUpdate::SelectDevice(const QString& ModuleName) {
    // The logic points the bootloader module at the chosen device's information; the file list
    // and the device grid follow it.
    if (FLogic && !FBoot->UpdateInProgress()) FLogic->ReconfigureModules(ModuleName, true);
    UpdateUI(true);
}

// ---------------------------------------------------------------- files

void TPageDeviceUpdate::ReloadFileInfo() {
    // The grid rows point into these two lists, so clearing them requires the RefreshFileInfo at
    // the end to rebuild every row before any row is read. Files added through Additional updates
    // are dropped on each reload.
    FUpdateFiles.clear();
    FExtraFiles.clear();
    if (FBoot && FBoot->Device() && FLogic) {
        // A pattern such as "*.up4", matched by HasExtension.
        const QString pattern = FBoot->Device()->UpgraderFileExtension;
        for (const QString& dir : DataFolders()) {
            const QDir folder(dir);
            // By extension, whatever its case: files copied from elsewhere often come in capitals.
            for (const QFileInfo& entry : folder.entryInfoList(QDir::Files, QDir::Name)) {
                if (!HasExtension(entry.fileName(), pattern)) continue;
                auto file = std::make_unique<TUpdateFile>(entry.absoluteFilePath());
                QString error;
                // Checked with false as the last argument, as RefreshFileInfo does; the two
                // user-driven checks pass true. The error text is not used here.
                FBoot->CheckUpdateFile(*file, error, false);
                // Files that fail the check are left out without notice. The same name in two
                // folders gives two rows, because the paths differ.
                if (file->Valid) FUpdateFiles.push_back(std::move(file));
            }
        }
    }
    RefreshFileInfo(true);
}

// When asked, rechecks every file first. Rows list the scanned files that still exist, then every
// extra file, each marked "* ".
void TPageDeviceUpdate::RefreshFileInfo(bool CheckAllFiles) {
    if (CheckAllFiles && FBoot) {
        QString error;
        for (auto& f : FUpdateFiles) FBoot->CheckUpdateFile(*f, error, false);
        for (auto& f : FExtraFiles) FBoot->CheckUpdateFile(*f, error, false);
    }
    // The flag tells whether a row's file was added through the dialog, which decides its "* "
    // prefix.
    std::vector<std::pair<TUpdateFile*, bool>> rows; // file, extra
    for (auto& f : FUpdateFiles)
        if (f->Exists) rows.emplace_back(f.get(), false);
    for (auto& f : FExtraFiles) rows.emplace_back(f.get(), true);
    FStGFileInfo->clearContents();
    // There is always at least one row. With no files the row is blank and has no pointer, so
    // SelectedFile returns null.
    FStGFileInfo->setRowCount(std::max<int>(1, int(rows.size())));
    if (rows.empty()) SetRow(FStGFileInfo, 0, {});
    for (int r = 0; r < int(rows.size()); ++r) {
        const TUpdateFile& f = *rows[size_t(r)].first;
        const QString prefix = rows[size_t(r)].second ? QStringLiteral("* ") : QString();
        QString info = prefix + f.Info;
        // Only extra files can show as missing, since scanned files that no longer exist were left
        // out above. A missing extra file reads "*  file not found!".
        if (!f.Exists) info = prefix + QLatin1Char(' ') + Gettext("file not found!");
        else if (!f.Valid) info = prefix + QLatin1Char(' ') + Gettext("invalid file!");
        SetRow(FStGFileInfo, r, {FamilyText(f.Device), f.ReleaseDate, f.Firmware, info});
        // The stored pointer stays valid only until the owning list is cleared or its entry is
        // replaced.
        FStGFileInfo->item(r, 0)->setData(Qt::UserRole, QVariant::fromValue(quintptr(rows[size_t(r)].first)));
    }
    // A current row is kept; otherwise the first row is selected, so Update has a file to use.
    if (!rows.empty() && FStGFileInfo->currentRow() < 0) FStGFileInfo->selectRow(0);
}

// Selects the row whose stored pointer equals Upd. Each row holds a distinct object, so at most
// one row matches.
void TPageDeviceUpdate::SelectUpdateFile(const TUpdateFile* Upd) {
    for (int r = 0; r < FStGFileInfo->rowCount(); ++r)
        if (const QTableWidgetItem* item = FStGFileInfo->item(r, 0);
            item && item->data(Qt::UserRole).value<quintptr>() == quintptr(Upd))
            FStGFileInfo->selectRow(r);
}

// Returns null when there is no current row or the current row is the placeholder. The pointer is
// valid only until the next reload or replacement.
TUpdateFile* TPageDeviceUpdate::SelectedFile() const {
    const int row = FStGFileInfo->currentRow();
    const QTableWidgetItem* item = row >= 0 ? FStGFileInfo->item(row, 0) : nullptr;
    return item ? reinterpret_cast<TUpdateFile*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

// Compares the family the device's bootloader is compatible with, read under the variables' atomic
// section, against the file's Device. On a mismatch it warns with both family names, if Common
// exists. Callers make sure FBoot and its Device are set.
bool TPageDeviceUpdate::DeviceMatches(const TUpdateFile& File) {
    int family = 0;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        family = FBoot->Device()->BootCompatAppFamily()->IntValue();
    }
    if (family == File.Device) return true;
    if (Common)
        Common->WarningMessage(Gettext("Selected device:") + QStringLiteral("\r\n * ") + FamilyText(family) +
                                   QStringLiteral("\r\n\r\n") + Gettext("This update file is for different device:") +
                                   QStringLiteral("\r\n * ") + FamilyText(File.Device),
                               Gettext("Incorrect update file"));
    return false;
}

// Lets the user pick one file outside the scanned folders. The file is checked strictly, must
// match the device's family, and is then added as an extra row and selected.
void TPageDeviceUpdate::BtBUpdateOpenFileClick() {
    if (!FBoot || !FBoot->Device() || !FLogic) return;
    const QString pattern = FBoot->Device()->UpgraderFileExtension;
    int filter = 0;
    // The comparison ignores case, so a device pattern of "*.UW5" selects index 2. An unknown
    // pattern leaves the first filter selected.
    for (int i = 0; i < 4; ++i)
        if (pattern.compare(QLatin1String(kFilterExtensions[i]), Qt::CaseInsensitive) == 0) filter = i;
    const QString folder = DataFolder();
    QString path;
    // When OnChooseFile is set, it replaces the dialog and receives the start folder, the filters
    // and the preselected index; an empty result cancels.
    if (OnChooseFile) {
        path = OnChooseFile(folder, FileFilters(), filter);
    } else {
        QFileDialog dialog(window(), QString(), folder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ReadOnly);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(FileFilters());
        dialog.selectNameFilter(FileFilters().value(filter));
        dialog.setDefaultSuffix(QStringLiteral("up4"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().constFirst();
    }
    if (path.isEmpty()) return;
    auto file = std::make_unique<TUpdateFile>(QFileInfo(path).absoluteFilePath());
    QString error;
    // Checked with true, and the error text decides the branch below.
    FBoot->CheckUpdateFile(*file, error, true);
    if (!file->Valid) {
        // A well-formed file for another device (the adapter's, chosen for the ECU) says so; a
        // file that cannot be read, or one for another bootloader, beeps.
        if (file->Exists && error.isEmpty() && !DeviceMatches(*file)) return;
        Beep();
        return;
    }
    // A valid file must also be for the selected device's family.
    if (!DeviceMatches(*file)) return;
    // The pointer is taken before the move, so the new row can be selected after the refresh.
    const TUpdateFile* added = file.get();
    auto same = std::find_if(FExtraFiles.begin(), FExtraFiles.end(),
                             [&](const auto& f) { return f->FullPath == file->FullPath; });
    // Choosing a file whose path is already listed replaces the old object in place, keeping its
    // position, instead of adding a duplicate.
    if (same != FExtraFiles.end()) *same = std::move(file);
    else FExtraFiles.push_back(std::move(file));
    // No recheck here: the new file was just checked, and the other files keep their last results.
    RefreshFileInfo(false);
    SelectUpdateFile(added);
}

// ---------------------------------------------------------------- the run

void TPageDeviceUpdate::SetButtonsRunning(bool Running) {
    // FRunOnScreen is set only here. While it is true, Update and Additional updates are disabled
    // and hidden, and Cancel is shown.
    FRunOnScreen = Running;
    FBtBUpdateFirmware->setEnabled(!Running);
    FBtBUpdateOpenFile->setEnabled(!Running);
    FBtBUpdateOpenFile->setVisible(!Running);
    FBtBUpdateCancel->setEnabled(Running);
    FBtBUpdateCancel->setVisible(Running);
}

void TPageDeviceUpdate::ShowProgress(int Position) {
    // The maximum is at least 1, so the percentage never divides by zero. Example: with UpdateMax
    // 400 and position 150 the label reads 37%, because 15000 / 400 truncates to 37.
    const int max = std::max(FBoot->UpdateMax(), 1);
    const int position = std::clamp(Position, 0, max);
    FPrBUpdateProcess->setMaximum(max);
    FPrBUpdateProcess->setValue(position);
    // A position outside 0 to max is clamped first, so the figure stays between 0 and 100.
    QString percent = Format(QStringLiteral("(%d%%)"), {position * 100 / max});
    if (FBoot->UpdateAttempt() > 1)
        percent += QLatin1Char(' ') +
                   Format(Gettext("attempt %d of %d"), {FBoot->UpdateAttempt(), TModuleBootloader::UpdateAttempts});
    FLblUpdatePercent->setText(percent);
    FPnlUpdateProgress->show();
    // Whole seconds since the bootloader's start time. Example: 125 seconds shows as 2 minutes and
    // 5 seconds.
    const uint32_t seconds = TicksBetween(FUpdateStartTime, GetTickCount()) / 1000;
    FLblUpdateElapsedTime->setText(Gettext("Elapsed time:") + QLatin1Char(' ') +
                                   Format(QStringLiteral("%.02d:%.02d"), {int(seconds / 60), int(seconds % 60)}));
}

// Reads the devices again: InitCommunication runs under the manager's atomic section, behind a
// wait cursor.
void TPageDeviceUpdate::Identify() {
    TWaitCursor cursor(*FLogic);
    std::lock_guard atomic(FLogic->Mgr().AtomicSection());
    FLogic->Mgr().InitCommunication();
}

// Clears the in-progress flag before UpdateUI, so the radio buttons and the device grid show the
// state with no run. The logic's timer thread is restored only outside bootloader mode, with
// Sender passed on.
void TPageDeviceUpdate::EndRun(const QString& Sender) {
    SetButtonsRunning(false);
    FPrBUpdateProcess->setValue(0);
    FPnlUpdateProgress->hide();
    FBoot->SetUpdateInProgress(false);
    UpdateUI(false);
    if (!FLogic->Mgr().BootloaderMode()) FLogic->RestoreTimerThread(true, Sender);
}

// Returns a sentence, preceded by a blank line, that is appended to the update question. It is
// empty when no installed version is known.
QString TPageDeviceUpdate::InstalledComparison(const TUpdateFile& File) const {
    TDeviceInfo* info = FBoot->Device();
    TManager& mgr = FLogic->Mgr();
    TFirmwareVersion installed;
    {
        // Nothing is compared unless the device runs a compatible application, or the bootloader
        // is active with its emergency flag at zero.
        std::lock_guard lock(TVariable::AtomicSection());
        // A bootloader without a runnable application has nothing installed to compare with.
        if (!mgr.DeviceCompatible() && (!mgr.BootloaderMode() || FBoot->UIState().EmergencyActive()->IntValue() != 0))
            return {};
        installed = TFirmwareVersion::FromBytes(info->AppMainVersion()->IntValue(), info->AppReleaseVersion()->IntValue(),
                                                info->AppRevisionVersion()->IntValue());
    }
    // A Release of 0 leaves nothing to compare.
    if (installed.Release == 0) return {};
    // Positive when the file's parsed version is above the installed one, negative when below,
    // zero when equal.
    const int c = CompareFirmwareVersions(TFirmwareVersion::Parse(File.Firmware), installed);
    return QStringLiteral("\r\n\r\n") +
           (c > 0   ? Gettext("The selected firmware is newer than the installed one.")
            : c < 0 ? Gettext("The selected firmware is older than the installed one.")
                    : Gettext("The selected firmware is the same as the installed one."));
}

// Update flow: a file must be listed and the device reachable. The file is rechecked and must
// match the family, then confirmed unless this is the production version, and the settings hook
// runs. The run then starts inside the lambda below.
void TPageDeviceUpdate::BtBUpdateFirmwareClick() {
    if (!FLogic || !FBoot || !FBoot->Device()) return;
    TManager& mgr = FLogic->Mgr();
    // Evaluated again after each question, because the device may be lost while a dialog waits.
    const auto reachable = [&] { return mgr.DeviceCompatible() || mgr.BootloaderMode(); };
    // Without Common, a missing file only beeps, in the check that follows.
    const TUpdateFile* listed = SelectedFile();
    if (!listed && Common) {
        // Nothing listed: where the page looked, and the other way to a file.
        QStringList folders;
        for (const QString& dir : DataFolders()) folders << QDir::toNativeSeparators(dir);
        Common->WarningMessage(Gettext("No update file for this device was found in:") + QStringLiteral("\r\n") +
                               folders.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") +
                               Gettext("Copy the update file there, or choose it with \"Additional updates...\"."));
        return;
    }
    if (!listed || !reachable()) {
        Beep();
        return;
    }
    // A copy: the questions below let the main timer run, and a refresh of the page rebuilds the
    // lists the selected row points into.
    TUpdateFile selected = *listed;
    TUpdateFile* file = &selected;
    // The file may have changed since it was listed: what goes out is checked now.
    QString error;
    // A strict recheck of the copy, whose error text is shown if it fails.
    FBoot->CheckUpdateFile(*file, error, true);
    if (!file->Valid) {
        // The listed entry is dropped while the copy stays intact.
        ReloadFileInfo(); // it drops from the list
        if (Common) Common->WarningMessage(error.isEmpty() ? Gettext("invalid file!") : error, Gettext("Update error"));
        return;
    }
    if (!DeviceMatches(*file)) return;
    // The production version skips both the confirmation and the settings hook.
    const bool production = FLogic->ProductionVersion();
    if (!production) {
        const QString text = Gettext("Update the device using selected firmware?") + QStringLiteral("\r\n\r\n") +
                             DeviceText(*FBoot->Device()) + QStringLiteral("\r\n\r\n") +
                             Format(QStringLiteral("%s:  %s"), {Gettext("Release"), file->ReleaseDate}) +
                             QStringLiteral("\r\n") + Format(QStringLiteral("%s:  %s"), {Gettext("Version"), file->Firmware}) +
                             InstalledComparison(*file);
        // Declining, or having no Common, cancels. In bootloader mode the devices are then
        // identified again.
        if (!Common || !Common->YesNoQuestion(text, Gettext("Update firmware"), false, true)) {
            if (Common) Common->WarningMessage(Gettext("Update cancelled"));
            if (mgr.BootloaderMode()) Identify();
            return;
        }
    }
    if (!reachable()) {
        Beep();
        return;
    }
    // Chosen now and kept for the whole run: the restart identifies the devices again, and the
    // settings questions concern the gas ECU only.
    const bool gasEcu = !AdapterSelected();
    // The hook runs only in the application, outside adapter-standalone mode. A result of 2
    // cancels the update, and any other value lets it go on.
    if (!production && !mgr.BootloaderMode() && !FLogic->AdapterStandaloneMode() && OnBeforeFirmwareUpgrade) {
        int result = 1;
        // While the flag is set, UpdateUI skips the service check and the file reload, so
        // refreshes made during the hook leave the lists as they are.
        FUpdateSavingSettings = true;
        OnBeforeFirmwareUpgrade(gasEcu, result);
        FUpdateSavingSettings = false;
        if (result == 2) {
            if (Common) Common->WarningMessage(Gettext("Update cancelled"));
            return;
        }
    }
    if (!reachable()) {
        Beep();
        return;
    }
    // An immediately invoked lambda: the wait cursor ends with it, and on success the atomic
    // section is released as `atomic` goes out of scope.
    const bool started = [&] {
        TWaitCursor cursor(*FLogic);
        // The faster rate is not for a line the adapter shares: it would lose the adapter.
        const bool adapterAttached = FModule && FModule->ModuleCompatible() && FAdapter && FAdapter->ModuleCompatible();
        SetButtonsRunning(true);
        FBoot->SetUpdateFinished(false);
        bool threadTimer = false;
        // The out-parameter is not used afterwards.
        FLogic->StopTimerThread(threadTimer, QStringLiteral("BtBUpdateFirmwareClick"));
        if (!mgr.BootloaderMode()) FLogic->SetNeutralDeviceState();
        FBoot->SetUpdateInProgress(true);
        UpdateUI(false);
        // What the screen shows is no longer the device's: its standards until the restart.
        // They are the program's doing, no edit to write or to keep over what is read back.
        {
            TChangesUnmonitored unmonitored(FLogic);
            FLogic->SetStandardSettings(TSectionNames{});
            FLogic->RefreshBoundControls();
        }
        if (TGlobalUIState* ui = FLogic->UIState()) ui->SetModified(false);
        // Hands the page's status-label callback to the bootloader module for the run.
        FBoot->OnShowStatusLabels = OnShowStatusLabels;
        // Held through the switch and the erase: a worker step that outlived the stop above ends
        // first, and no request of it goes out between them.
        std::unique_lock atomic(mgr.AtomicSection());
        // Receives the checked copy, the fast-update checkbox state and whether an adapter is
        // attached; the error text is filled on failure.
        if (FBoot->BeginUpdate(*file, FChBFastUpdate->isChecked(), adapterAttached, error)) return true;
        // Released before any message box, so the section is not held while the dialog waits for
        // the user.
        atomic.unlock();
        if (Common) {
            // Still in the application: it was the switch that failed; in the bootloader, a step after it.
            if (mgr.BootloaderMode()) Common->ErrorMessage(error, Gettext("Update error"));
            else Common->WarningMessage(error, Gettext("Update error"));
        }
        // The switch failed and the ECU still runs its application: the standard values put on
        // screen above are not its settings, and a write would send them. Everything is read
        // back from it before the worker (and with it any write) runs again.
        if (!mgr.BootloaderMode()) Identify();
        // Clears the in-progress flag, restores the buttons and, outside bootloader mode, the
        // timer thread.
        EndRun(QStringLiteral("BtBUpdateFirmwareClick"));
        return false;
    }();
    // On failure everything has already been undone inside the lambda.
    if (!started) return;
    // Kept so TimerUpdateTimer knows which module to make default and which kind of device to pass
    // to the after-update hook.
    FUpdateGasEcu = gasEcu;
    // Taken from the bootloader, so the elapsed time counts from its own start.
    FUpdateStartTime = FBoot->UpdateStartTime();
    FPrBUpdateProcess->setMaximum(std::max(FBoot->UpdateMax(), 1));
    FPrBUpdateProcess->setValue(0);
    FTimerUpdate->start();
}

// Asks first, then cancels through the bootloader. The polling timer keeps running and still
// finishes the run through TimerUpdateTimer and EndRun.
void TPageDeviceUpdate::BtBUpdateCancelClick() {
    if (!Common || !Common->YesNoQuestion(Gettext("Cancel update?"), QString(), false, true)) return;
    TWaitCursor cursor(*FLogic);
    FBoot->CancelUpdate();
    SetButtonsRunning(false);
}

// Each tick refreshes the status labels and the progress until the bootloader reports the run
// finished. Ticks do nothing while it is externally blocked.
void TPageDeviceUpdate::TimerUpdateTimer() {
    // A blocked tick returns before the labels are refreshed.
    if (!FBoot || FBoot->ExternalBlocked()) return;
    if (OnShowStatusLabels) OnShowStatusLabels();
    if (!FBoot->UpdateFinished()) {
        ShowProgress(FBoot->UpdateStep());
        return;
    }
    // Stopped first, so no later tick re-enters the finishing steps.
    FTimerUpdate->stop();
    TManager& mgr = FLogic->Mgr();
    if (TGlobalUIState* ui = FLogic->UIState()) ui->SetModified(false);
    // A run counts as failed when the bootloader recorded an error text.
    const bool runFailed = !FBoot->UpdateError().isEmpty();
    // The run is over: its last figures stay, and there is nothing left to cancel; Update comes
    // back only when everything after the run (the restart, the restore question) is done.
    ShowProgress(runFailed ? FBoot->UpdateStep() : FBoot->UpdateMax());
    FBtBUpdateCancel->setEnabled(false);
    FBtBUpdateCancel->hide();
    QString error;
    // True only when FinishUpdate also restarted the device; it decides the success path below.
    bool restarted = false;
    {
        TWaitCursor cursor(*FLogic);
        UpdateUI(false);
        // The port goes back to 9600 baud whatever happened; then the restart, after a good run.
        restarted = FBoot->FinishUpdate(error);
    }
    if (runFailed) {
        if (Common) Common->WarningMessage(error);
        if (mgr.BootloaderMode()) Identify();
    } else if (!restarted) {
        if (Common) Common->WarningMessage(error);
    } else {
        {
            // Still restarting until the devices are identified again: the restart wiped every
            // device's identity, and the checks of the main timer (which runs during the wait)
            // would take a device that answers with an empty identity for a foreign product.
            struct TRestarting {
                // The guard clears the in-progress flag when the block ends, after Identify, on
                // every way out of the block.
                TModuleBootloader* Boot;
                ~TRestarting() { Boot->SetUpdateInProgress(false); }
            } restarting{FBoot};
            FBoot->SetUpdateInProgress(true);
            {
                TWaitCursor cursor(*FLogic);
                // Pauses before the receive buffer is cleared, so data the device sends while
                // restarting is discarded.
                if (Common) Common->Sleep(1000, 50);
                mgr.ComPort().ClearBuffer(cbRxOnly);
                // The module that was updated becomes the manager's default module before the
                // devices are identified again.
                TBaseModule* updated = FUpdateGasEcu ? static_cast<TBaseModule*>(FModule) : FAdapter;
                if (updated) mgr.SetDefaultModuleName(updated->ModuleName());
            }
            Identify();
        }
        if (OnShowStatusLabels) OnShowStatusLabels();
        // Starts at 1. The after-update hook may change it, and the success message appears only
        // for 1, outside the production version.
        int result = 1;
        if (!FLogic->AdapterStandaloneMode() && OnAfterFirmwareUpgrade) OnAfterFirmwareUpgrade(FUpdateGasEcu, result);
        if (result == 1 && !FLogic->ProductionVersion() && Common)
            Common->InformationMessage(Gettext("Update finished successfully."));
    }
    // Reached on every outcome: failed, not restarted, or restarted.
    EndRun(QStringLiteral("TimerUpdateTimer"));
}

// ---------------------------------------------------------------- refresh

void TPageDeviceUpdate::UpdateUI(bool PageActive) {
    // Refreshes the selectors and the device grid. When PageActive is set it also updates the
    // service banner and Update button and reloads the files, unless the settings hook is running.
    if (!FLogic || !FBoot) return;
    TManager& mgr = FLogic->Mgr();
    const bool running = FBoot->UpdateInProgress();
    const bool bootloader = mgr.BootloaderMode();
    // True when the active bootloader belongs to the ECU, which keeps the ECU selectable when its
    // application does not run.
    const bool ecuBootloader = bootloader && FModule && FBoot->Device() == &FModule->Info();
    const bool adapterSelected = AdapterSelected();
    // The ECU can be chosen only outside a run, and only when it answered in this session, the
    // program is offline, or its bootloader is active.
    FRdBSelectGasEcu->setEnabled(!running && ((FModule && FModule->PresentInSession()) || mgr.OffLineMode() || ecuBootloader));
    // The adapter is offered once it has answered in this session, or when its bootloader does.
    FRdBSelectAdapter->setVisible(FAdapter && (FAdapter->PresentInSession() || (bootloader && adapterSelected)));
    FRdBSelectAdapter->setEnabled(!running);
    (adapterSelected ? FRdBSelectAdapter : FRdBSelectGasEcu)->setChecked(true);
    if (PageActive && !FUpdateSavingSettings) {
        const bool service = mgr.DeviceCompatible() && (adapterSelected ? FAdapter->ServiceModeActive()
                                                                         : FModule && FModule->Identity().ServiceModeActive());
        FPnlServiceModeStatus->setVisible(service);
        // Service mode disables Update. Otherwise Update is enabled again only when no run is in
        // progress or still on screen.
        if (service) FBtBUpdateFirmware->setEnabled(false);
        else if (!running && !FRunOnScreen) FBtBUpdateFirmware->setEnabled(true);
        ReloadFileInfo();
    }
    QStringList row{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
    // The row stays at dashes unless the device runs a compatible application, or its bootloader
    // is active outside a run.
    if (TDeviceInfo* info = FBoot->Device(); info && (mgr.DeviceCompatible() || (bootloader && !running))) {
        QString device, date;
        bool emergency = false;
        device = DeviceText(*info);
        {
            std::lock_guard lock(TVariable::AtomicSection());
            date = info->AppDateCompilation()->Formatted().trimmed() + QLatin1Char(' ') +
                   info->AppTimeCompilation()->Formatted().trimmed();
            // Only a device without a compatible application can show the emergency flag.
            emergency = !mgr.DeviceCompatible() && FBoot->UIState().EmergencyActive()->IntValue() != 0;
        }
        // In an emergency the application's date and firmware show as "*", while the bootloader's
        // version is always shown.
        row = {device, emergency ? QStringLiteral("*") : date,
               emergency ? QStringLiteral("*") : info->GetAppFirmwareVersion(foFull), info->GetBootFirmwareVersion(bfoFull)};
    }
    SetRow(FStGDeviceInfo, 0, row);
}

} // namespace w5
