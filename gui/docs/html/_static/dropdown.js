// Opens the sub-menus of the header's menu on hover.
document.addEventListener("DOMContentLoaded", function () {
    var items = document.querySelectorAll("#mainMenu li");
    for (var i = 0; i < items.length; ++i) {
        items[i].addEventListener("mouseenter", function () { this.classList.add("open"); });
        items[i].addEventListener("mouseleave", function () { this.classList.remove("open"); });
    }
});
