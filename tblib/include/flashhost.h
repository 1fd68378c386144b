// TFlashHost: plays a movie file over the main window. No movie control exists on this
// platform, so every movie takes the failure path: nothing is shown and drawing goes on.
#pragma once

#include "tstring.h"

class TFlashHost {
 public:
  explicit TFlashHost(const TString& movieFile);
  // Stops first.
  ~TFlashHost();
  TFlashHost(const TFlashHost&) = delete;
  TFlashHost& operator=(const TFlashHost&) = delete;

  // false: the movie could not be played (always here); the caller deletes the host.
  bool Play(bool loop);
  // Whether the control reports that the movie plays; false without one.
  bool IsPlaying() const;
  // Major version of the movie control; 0 when it cannot be read.
  int GetFlashVersion() const;
  // Ends the movie and clears the window manager's movie flag (when the platform and its window
  // manager exist), so that drawing goes on.
  void Stop();

  const TString& GetMovieFile() const { return mMovieFile; }

 private:
  TString mMovieFile;
};
