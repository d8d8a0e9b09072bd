#include "src/common/SharedSession.h"

#include <QNetworkAccessManager>

QNetworkAccessManager& sharedSession()
{
    // Lives until the process ends; its replies belong to the main thread's event loop.
    static QNetworkAccessManager* session = new QNetworkAccessManager;
    return *session;
}
