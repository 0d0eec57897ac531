puts 27182
