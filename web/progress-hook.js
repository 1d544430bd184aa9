// The row DUMPDEC rewrites with its progress after the announcement
// ("Decoding ti92.dmp to ti92.rom...524288/1048576", bytes of image so far
// and in all), as the web build's console shows it (dumpdec/console-web.cpp):
// handed to the function the worker gave the module as onProgress.
mergeInto(LibraryManager.library, {
  korvo_show_progress: function (text) {
    if (Module['onProgress']) Module['onProgress'](UTF8ToString(text));
  },
});
