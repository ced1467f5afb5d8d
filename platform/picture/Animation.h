// A picture kind whose files may hold an animation (GIF, WebP). The picture
// area plays it; a Draw always draws the frame shown, so printing prints it.
#pragma once

namespace kelmora {

class TAnimation {
public:
    virtual ~TAnimation() = default;
    // True when the loaded file holds more than one frame.
    virtual bool IsAnimated() const = 0;
    // How long the frame shown stays, in milliseconds (decodes it first).
    virtual int FrameDelay() = 0;
    // Shows the next frame, starting the file over as its loop count allows.
    // False when the animation has ended; its last frame stays shown.
    virtual bool NextFrame() = 0;
    // The number of the frame shown, from 0.
    virtual int FrameNumber() const = 0;
    // True once the animation has played as often as its file says, or was
    // stopped; the frame shown then stays.
    virtual bool Ended() const = 0;
    virtual void Stop() = 0;
};

} // namespace kelmora
