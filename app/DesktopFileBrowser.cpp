/*
 * Opens a local folder through the desktop services, reporting success.
 */
#include "app/DesktopFileBrowser.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopFileBrowser::openFolder(const QString& folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
