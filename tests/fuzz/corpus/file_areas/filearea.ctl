% Maximus
Area UTILS
  FileInfo Utilities for the sysop
  Download /board/files
  FileList /board/files/files.bbs
End Area
Area DOCS
  Download /board/docs/
End
Area LAST
