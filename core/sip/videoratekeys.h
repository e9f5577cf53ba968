#pragma once

/// The settings of one family of video codecs: whether the built-in frame
/// rate and bit rates are used, the user's own values and the built-in ones.
/// H.264 codecs have theirs; every other codec takes the second family's
/// (named after H.263).
struct VideoRateKeys
{
    const char *useDefaults;
    const char *fps;
    const char *average;
    const char *maximum;
    int builtInFps;
    int builtInAverage;
    int builtInMaximum;

    static const VideoRateKeys &H264()
    {
        static const VideoRateKeys keys{"default_video_settings", "video_fps", "video_avg_bitrate2",
                                        "video_max_bitrate", 25, 256, 512};
        return keys;
    }
    static const VideoRateKeys &Other()
    {
        static const VideoRateKeys keys{"default_video_settings_h263", "video_fps_h263", "video_avg_bitrate_h263",
                                        "video_max_bitrate_h263", 15, 256, 256};
        return keys;
    }
};
