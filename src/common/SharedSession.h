#pragma once
// The one network session of the process, for fetching resources by address.

class QNetworkAccessManager;

// Made on first use, on the main thread, where its replies are delivered. [main thread]
QNetworkAccessManager& sharedSession();
