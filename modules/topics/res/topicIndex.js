// The help's index: toggle(id) shows or hides the group of that element id and turns its
// handle.
function toggle(id) {
  var body = document.getElementById(id);
  if (!body) return;
  var open = body.style.display == "none";
  body.style.display = open ? "block" : "none";
  var head = document.getElementById(id + ".head");
  if (!head) return;
  var links = head.getElementsByTagName("a");
  for (var i = 0; i < links.length; i++) {
    if (links[i].className == "NodeHandle") links[i].innerHTML = open ? "&#x25BC;" : "&#x25BA;";
  }
}
