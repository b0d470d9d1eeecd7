// Mutes or unmutes through the page's own player when it offers that, else flips the video's muted
// flag. Runs in the page's main world (the player's functions live there); takes no data and returns
// nothing.
(function () {
  try {
    var player = document.getElementById('movie_player');
    if (player && typeof player.isMuted === 'function') {
      if (player.isMuted() === true) player.unMute(); else player.mute();
      return;
    }
    var video = document.querySelector('video.html5-main-video') || document.querySelector('video');
    if (video) video.muted = !video.muted;
  } catch (e) {}
})();
void 0;
