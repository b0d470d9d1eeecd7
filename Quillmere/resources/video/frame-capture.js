// The current frame of the page's video as a PNG data URL, or null (no video yet, no dimensions, or a
// canvas the page's content makes unreadable). Evaluated in the application world.
(function () {
  try {
    var video = typeof window.__qmVideo === 'function' ? window.__qmVideo() : null;
    if (!video || !video.videoWidth) return null;
    var canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    canvas.getContext('2d').drawImage(video, 0, 0);
    return canvas.toDataURL('image/png');
  } catch (e) {
    return null;
  }
})();
