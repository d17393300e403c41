# bash completion for brastelwick: its options, and files or folders after
# the options that take them.
_brastelwick()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --data|--capture|--join) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --video|--bench-report) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --video-size) COMPREPLY=($(compgen -W "800x600 1280x720 1920x1080 3840x2160" -- "$cur")); return ;;
        --size) COMPREPLY=($(compgen -W "native 800x600 1024x768 1440x1080 1600x1200 2880x2160" -- "$cur")); return ;;
        --supersample) COMPREPLY=($(compgen -W "2 3 4" -- "$cur")); return ;;
        --video-codec) COMPREPLY=($(compgen -W "h264 h265 vp9 av1" -- "$cur")); return ;;
        --display|--fps|--from|--until|--frames|--jobs|--plan|--stretch|--audio-device|--volume|--crf|--audio-bitrate) return ;;
    esac
    local options="-w --window --display --no-vsync --loop --data --capture --video -y --overwrite
        --size --supersample --video-size --video-codec --crf --audio-bitrate --fps --from --until --frames --jobs
        --plan --json --stretch --join --fingerprint
        --audio-device --list-audio-devices --volume --list-scenes
        --bench --bench-report --bench-json --steps -V --version -h --help"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _brastelwick brastelwick
