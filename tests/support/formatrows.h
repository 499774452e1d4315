#pragma once

// Rows of the format list (C3_01) that tests choose by their index.
inline constexpr int KeepFormatRow = 0;
inline constexpr int FlacRow = 7;
inline constexpr int GsmRow = 9;
inline constexpr int M4aFaacRow = 11; // an encoder this ffmpeg lacks
inline constexpr int Mp3Row = 13;
inline constexpr int ZorkRow = 31;
inline constexpr int AacRow = 35;
inline constexpr int VorbisRow = 36;
inline constexpr int OpusRow = 37;
inline constexpr int AlacRow = 38;
