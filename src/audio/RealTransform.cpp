#include "src/audio/RealTransform.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <cstring>

RealTransform::~RealTransform() { release(); }

void RealTransform::release()
{
    av_tx_uninit(&context_);
    transform_ = nullptr;
    av_freep(&input_);
    av_freep(&output_);
    size_ = 0;
}

bool RealTransform::prepare(int size)
{
    if (size == size_ && ready())
        return true;
    release();
    if (size < 4 || size > kMaxSize || (size & (size - 1)) != 0)
        return false;
    // av_malloc aligns for the widest vector unit the transforms may use.
    input_ = static_cast<float*>(av_malloc(sizeof(float) * static_cast<std::size_t>(size)));
    output_ = static_cast<float*>(av_malloc(sizeof(float) * static_cast<std::size_t>(size + 2)));
    const float unscaled = 1.0f;
    av_tx_fn transform = nullptr;
    if (input_ == nullptr || output_ == nullptr
        || av_tx_init(&context_, &transform, AV_TX_FLOAT_RDFT, 0, size, &unscaled, 0) < 0 || context_ == nullptr) {
        release();
        return false;
    }
    transform_ = transform;
    size_ = size;
    std::memset(input_, 0, sizeof(float) * static_cast<std::size_t>(size));
    std::memset(output_, 0, sizeof(float) * static_cast<std::size_t>(size + 2));
    return true;
}

void RealTransform::forward()
{
    if (ready())
        transform_(context_, output_, input_, sizeof(float));
}
