// TFlashHost: plays a movie file over the main window. No movie control exists on this
// platform, so every movie takes the failure path: nothing is shown and drawing goes on.
#pragma once

#include "tstring.h"

class TFlashHost {
 public:
  explicit TFlashHost(const TString& movieFile);
  ~TFlashHost();
  TFlashHost(const TFlashHost&) = delete;
  TFlashHost& operator=(const TFlashHost&) = delete;

  // false: the control host is not available.
  bool Play(bool loop);
  bool IsPlaying() const;
  // Major version of the movie control; 0 when it cannot be read.
  int GetFlashVersion() const;
  void Stop();

  const TString& GetMovieFile() const { return mMovieFile; }

 private:
  TString mMovieFile;
  bool mPlaying = false;
};
