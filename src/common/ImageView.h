#pragma once
// A view that shows one image, scaled to fill it, and can fetch that image from an address.

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <string>

class ImageView : public QWidget {
public:
    explicit ImageView(QWidget* parent = nullptr);

    // [main thread]
    const QImage& image() const { return image_; }
    // A null image shows nothing. [main thread]
    void setImage(QImage image);

    // Reads the image at the address on the main queue and shows it; failures are logged and leave
    // the current image. A file address is read there and then; an http(s) address through the
    // shared session. The view is referenced weakly: when it has gone, the image is dropped. [any thread]
    void loadFrom(const std::string& URLAddress);
    // Fetches the address through the shared session and shows whatever came back, whatever the
    // status; a body that is no image clears the view. An invalid address does nothing. Reports
    // success and failure on standard output. [any thread]
    void getImageFromURLString(const std::string& imageURLString);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Starts the request; the answer is handled on the main thread and goes to the view if it still
    // exists. [main thread]
    static void requestImageFromURL(QPointer<ImageView> view, const QUrl& url);

    QImage image_;
};
