/* Lumora Pro web gallery: the keys of an image page. The page calls listenKey() and then sets
 * the variable image to its place in the gallery. Plain ES5. */

var image = 1;

function lumoraFollow(id) {
  var place = document.getElementById(id);
  if (!place) {
    return false;
  }
  var links = place.getElementsByTagName("a");
  if (links.length === 0) {
    return false;
  }
  window.location.href = links[0].href;
  return true;
}

function lumoraImageKey(event) {
  event = event || window.event;
  var key = event.keyCode || event.which;
  var followed = false;
  if (key === 37) {
    followed = lumoraFollow("prev");
  } else if (key === 39) {
    followed = lumoraFollow("next");
  } else if (key === 38 || key === 27 || key === 36) {
    followed = lumoraFollow("home");
  }
  if (followed && event.preventDefault) {
    event.preventDefault();
  }
  return !followed;
}

function listenKey() {
  document.onkeydown = lumoraImageKey;
}
