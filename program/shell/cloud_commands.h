// The cloud panel in the main window: the frame in the "Volantis Cloud"
// dock, its start-up sign-in, the home tile and File → "Upload to Cloud".
#pragma once

class QMenu;
class QWidget;
class TCloudFrame;
class TMainForm;

// The body of the "twCloud" dock: the cloud panel when the program has a
// cloud client, otherwise the placeholder label "CloudPanel".
QWidget* CreateCloudPanel(TMainForm& main);
// The panel of the main window, or null.
TCloudFrame* CloudPanelOf(const TMainForm& main);
// "Upload to Cloud" (ActionUploadToCloud) at the end of the file menu.
void AddCloudCommands(TMainForm& main, QMenu* file);
// Cloud rows dragged onto the main window: true when the drag carries
// them; on drop they are fetched and open in one new flight window.
bool DropCloudRows(TMainForm& main, const QObject* source, const class QMimeData* data, bool drop);
// Fetches the panel's selected flights into the temporary folder and opens
// them in one new flight window (into, when given, joins that window).
void OpenCloudRows(TMainForm& main, TCloudFrame& panel, class TFlightWin* into = nullptr);
// Gives the cloud client the proxy of the settings; the main window calls
// it again whenever the proxy options change.
void ApplyCloudProxy();
// Start-up step "Cloud": the proxy, the sign-in page, and a sign-in when the
// dock is shown and start-up may go online.
void StartCloud(TMainForm& main);
