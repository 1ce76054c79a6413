REM 線ハッチ 3本線（領域を指示）
REM #jww
REM #cd
REM #h1
REM #hc ハッチングする図形を範囲選択
REM #2 ハッチの基点を指示（模様はこの点から並べます）
REM #3 ハッチングする領域の内側を指示（続けて何か所でも）
REM #99#
REM #c 角度とピッチと線の間隔を入力 既定 a45 p300 w30 空欄なら既定値
REM #e
@echo off
hatch.exe /s3 /a45 /p300 /w30 %*
