#pragma once
// The error the audio interfaces throw: it carries an NSError, and what() is that error's
// description, so a caller can print "error: {error}" straight from the exception.

#include "platform/foundation/NSError.h"

#include <exception>
#include <string>
#include <utility>

namespace platform {

class AVAudioError : public std::exception {
public:
    explicit AVAudioError(NSError error) : error_(std::move(error)), text_(error_.description()) {}

    const NSError& error() const noexcept { return error_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    NSError error_;
    std::string text_;
};

} // namespace platform
